// Files for the image tests: a fresh temporary folder per test, and program
// files with labelled headers where a test wants them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace imagetest {

using Bytes = std::vector<uint8_t>;

// A folder of its own under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return path_; }
  std::string file(const std::string &name) const { return (path_ / name).string(); }
  // The names of everything in the folder, sorted.
  std::vector<std::string> names() const;

 private:
  std::filesystem::path path_;
};

Bytes read_bytes(const std::string &path);
void write_bytes(const std::string &path, const Bytes &bytes);

// Bytes with no zero byte, so a label placed in them is followed by
// whatever the test writes after it; the label's first character is common
// in them, so the scan compares often.
Bytes noise(size_t count, uint32_t seed = 1);

// The label's 18 characters, as the system holds them.
std::string label();
// A header (label and 12 zero bytes) written at `at`.
void put_header(Bytes &file, uint64_t at);

}  // namespace imagetest
