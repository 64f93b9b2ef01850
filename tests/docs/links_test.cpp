// The README is a front page whose links carry the reader to the manuals in
// docs/, and other texts (the boot menu's pages, the man pages, the docs)
// send the reader to README sections by name: every such link and name must
// lead somewhere.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = CDRW_SOURCE;

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The Markdown files a reader of the checkout or of the package meets.
std::vector<fs::path> markdown_files() {
  std::vector<fs::path> files{kSource / "README.md"};
  for (const auto &entry : fs::directory_iterator(kSource / "docs"))
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  for (const auto &entry : fs::recursive_directory_iterator(kSource / "tests"))
    if (entry.path().filename() == "README.md") files.push_back(entry.path());
  return files;
}

// The lines outside fenced code blocks.
std::vector<std::string> prose_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  bool fenced = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      continue;
    }
    if (!fenced) lines.push_back(line);
  }
  return lines;
}

// A heading's anchor as GitHub makes it: lower case, punctuation dropped,
// blanks made hyphens.
std::string anchor_of(const std::string &heading) {
  std::string anchor;
  for (unsigned char c : heading) {
    if (std::isalnum(c))
      anchor += static_cast<char>(std::tolower(c));
    else if (c == ' ' || c == '-')
      anchor += '-';
    else if (c == '_')
      anchor += '_';
  }
  return anchor;
}

std::set<std::string> headings(const fs::path &file) {
  std::set<std::string> names;
  for (const std::string &line : prose_lines(read_file(file))) {
    std::smatch match;
    if (std::regex_match(line, match, std::regex("#+ (.*)"))) names.insert(match[1]);
  }
  return names;
}

std::set<std::string> anchors(const fs::path &file) {
  std::set<std::string> result;
  for (const std::string &name : headings(file)) result.insert(anchor_of(name));
  return result;
}

TEST(Docs, EveryLinkLeadsToAFileAndItsSection) {
  const std::regex link(R"(\]\(([^)\s#]*)(#[^)\s]*)?\))");
  int checked = 0;
  for (const fs::path &file : markdown_files()) {
    for (const std::string &line : prose_lines(read_file(file))) {
      for (auto it = std::sregex_iterator(line.begin(), line.end(), link); it != std::sregex_iterator(); ++it) {
        std::string target = (*it)[1];
        std::string anchor = (*it)[2];
        if (target.find("://") != std::string::npos) continue;
        fs::path resolved = target.empty() ? file : file.parent_path() / target;
        ++checked;
        ASSERT_TRUE(fs::exists(resolved)) << file << ": " << (*it)[0];
        if (!anchor.empty()) {
          EXPECT_TRUE(anchors(resolved).count(anchor.substr(1))) << file << ": " << (*it)[0] << " names no heading";
        }
      }
    }
  }
  EXPECT_GT(checked, 50);
}

// Texts that name a README section by its title, in the words they use.
TEST(Docs, EveryReadmeSectionNamedExists) {
  const std::set<std::string> readme = headings(kSource / "README.md");
  const std::vector<std::regex> forms{
      std::regex(R"re(README's section \\?"([^"\\]+)\\?")re"),
      std::regex(R"re(README's "([^"]+)")re"),
      std::regex(R"re("([^"]+)" in the README)re"),
  };
  std::vector<fs::path> files;
  for (const char *folder : {"docs", "docs/man", "cmake/dist", "examples"})
    for (const auto &entry : fs::directory_iterator(kSource / folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
  int named = 0;
  for (const fs::path &file : files) {
    // Names wrap like any other words.
    std::string text = std::regex_replace(read_file(file), std::regex(R"(\s*\n\s*(#\s*)?)"), " ");
    for (const std::regex &form : forms)
      for (auto it = std::sregex_iterator(text.begin(), text.end(), form); it != std::sregex_iterator(); ++it) {
        ++named;
        EXPECT_TRUE(readme.count((*it)[1])) << file << " names the README section \"" << (*it)[1] << "\"";
      }
  }
  EXPECT_GT(named, 3);
}

}  // namespace
