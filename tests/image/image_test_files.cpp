#include "image/image_test_files.h"

#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "image/image.h"

namespace imagetest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cdrw-image-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code given, remove_all reports failure there instead of throwing out of a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
  // A directory is listed in no fixed order, so tests could not compare the names unsorted.
  std::sort(names.begin(), names.end());
  return names;
}

Bytes read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes noise(size_t count, uint32_t seed) {
  Bytes bytes(count);
  // The + 1 keeps seed 0 from giving state 0, which the shifts below could not leave.
  uint32_t x = seed * 2654435761u + 1;
  for (auto &b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    uint8_t v = static_cast<uint8_t>(x >> 24);
    if ((x & 0x1F) == 0) v = static_cast<uint8_t>(upgrade_label[0]);
    b = v == 0 ? 1 : v;
  }
  return bytes;
}

std::string label() { return std::string(upgrade_label, LABEL_LENGTH); }

void put_header(Bytes &file, uint64_t at) {
  const std::string text = label();
  for (size_t i = 0; i < static_cast<size_t>(HEADER_SIZE); ++i)
    file.at(at + i) = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

}  // namespace imagetest
