/*
 * Compares two runs' transcripts while masking what may rightly differ. Both sides get the same
 * masking of elapsed times and spinner characters, then lines and exit status must be equal. A
 * differing errorcode is not masked: the caller rewrites the sim's lines before comparing.
 */
#include "platform/sg/sg_compare.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

namespace faults {

const char kSgProgram[] = "cdrwflash-sg-fake";

namespace {

std::string normalised_line(std::string line) {
  if (line.rfind("Elapsed time spent:", 0) == 0) return "Elapsed time spent:* sec";
  // Starts at 1 because the test reads line[i - 1]. "Wait |" becomes "Wait *", but the dash in "a
  // - b" stays, as a space follows it.
  for (size_t i = 1; i < line.size(); ++i) {
    bool spinner = line[i] == '\\' || line[i] == '|' || line[i] == '/' || line[i] == '-';
    bool ends = i + 1 == line.size() || std::isalpha(static_cast<unsigned char>(line[i + 1]));
    if (spinner && line[i - 1] == ' ' && ends) line[i] = '*';
  }
  return line;
}

}  // namespace

std::vector<std::string> normalised(const std::vector<std::string> &lines) {
  std::vector<std::string> out;
  for (const std::string &l : lines) out.push_back(normalised_line(l));
  return out;
}

std::vector<std::string> with_errorcode(std::vector<std::string> lines, uint8_t sim, uint8_t sg) {
  char from[32], to[32];
  // The comma ends the number, so 0x5 does not match within "errorcode = 50,". With 0x31 and 0x30,
  // "31," becomes "30,".
  std::snprintf(from, sizeof from, "errorcode = %x,", sim);
  std::snprintf(to, sizeof to, "errorcode = %x,", sg);
  for (std::string &l : lines)
    if (size_t at = l.find(from); at != std::string::npos) l.replace(at, std::string(from).size(), to);
  return lines;
}

void expect_same_transcript(const RunResult &sim, const RunResult &sg) {
  std::vector<std::string> want = normalised(sim.lines), got = normalised(sg.lines);
  // gtest prints only the first lines of a long transcript: name the first that differs.
  size_t first = 0;
  while (first < got.size() && first < want.size() && got[first] == want[first]) ++first;
  // If one transcript is a prefix of the other, first lies past the shorter one's end.
  auto line_at = [](const std::vector<std::string> &lines, size_t i) {
    return i < lines.size() ? "|" + lines[i] + "|" : std::string("(no line)");
  };
  EXPECT_EQ(got, want) << "first difference at line " << first + 1 << ": sim " << line_at(want, first) << ", sg "
                       << line_at(got, first) << "\nsim ends:\n"
                       << show_tail(sim.lines, 8) << "sg ends:\n"
                       << show_tail(sg.lines, 8);
  EXPECT_EQ(sg.status, sim.status);
}

}  // namespace faults
