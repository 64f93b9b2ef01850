// The image tool's file readers (`show` of an image or program file, and
// `embed`, which reads the image it appends) over fuzzed files. Either the
// tool takes the file or it refuses it with status 1; a refused embed
// leaves no output file and no temporary behind, and a taken one gives a
// program whose seven banks the locator finds.
//
// Input: byte 0 picks the base the rest patches: 0 the raw bytes are the
// file, 1 a sound image file, 2 a program with a sound default image.
// Patches are [offset: 3 bytes][length: 1 byte][bytes].
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "file_io.h"
#include "image_format.h"
#include "locate.h"

int cdrw_image_main(int argc, char **argv);

namespace fs = std::filesystem;
using imagetool::Bytes;

namespace {

[[noreturn]] void broken(const char *what) {
  std::fprintf(stderr, "image tool fuzz: %s\n", what);
  std::abort();
}

int tool(std::vector<std::string> args) {
  args.insert(args.begin(), "cdrw-image");
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return cdrw_image_main(static_cast<int>(args.size()), argv.data());
}

void write(const std::string &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes read(const std::string &path) {
  Bytes bytes;
  std::string error;
  imagetool::read_file(path, bytes, error);
  return bytes;
}

struct Bases {
  std::string folder;
  Bytes image, program;
};

const Bases &bases() {
  static Bases b = [] {
    Bases made;
    char pattern[] = "/tmp/cdrw-image-fuzz-XXXXXX";
    if (!::mkdtemp(pattern)) broken("no temporary folder");
    made.folder = pattern;
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
    if (tool({"make-image", "--seed", "3", "--agid", "1.00 ", "-o", made.folder + "/base.bin"}) != 0)
      broken("make-image failed");
    write(made.folder + "/prog", Bytes(5000, 0x90));
    if (tool({"embed", made.folder + "/prog", "--image", made.folder + "/base.bin"}) != 0) broken("embed failed");
    made.image = read(made.folder + "/base.bin");
    made.program = read(made.folder + "/prog");
    fs::remove(made.folder + "/base.bin");
    fs::remove(made.folder + "/prog");
    return made;
  }();
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const Bases &b = bases();
  if (size < 1) return 0;
  Bytes file;
  int mode = data[0] % 3;
  if (mode == 0) {
    file.assign(data + 1, data + size);
  } else {
    file = mode == 1 ? b.image : b.program;
    for (size_t at = 1; at + 4 <= size;) {
      size_t offset = static_cast<size_t>(data[at]) | static_cast<size_t>(data[at + 1]) << 8 |
                      static_cast<size_t>(data[at + 2]) << 16;
      size_t length = data[at + 3];
      at += 4;
      if (length > size - at) length = size - at;
      if (offset < file.size() + 64) {
        if (offset + length > file.size()) file.resize(offset + length, 0);
        std::copy(data + at, data + at + length, file.begin() + static_cast<std::ptrdiff_t>(offset));
      }
      at += length;
    }
    // A patch past the end shortens the file instead, so short files come too.
    if (size >= 4 && (data[size - 1] & 0x80) && !file.empty())
      file.resize(file.size() - (data[size - 2] + 1) % file.size());
  }

  const std::string in = b.folder + "/in.bin";
  const std::string prog = b.folder + "/prog";
  const std::string out = b.folder + "/out";
  write(in, file);
  int shown = tool({"show", in});
  if (shown != 0 && shown != 1) broken("show ended with a status other than 0 or 1");

  write(prog, Bytes(3000, 0x90));
  fs::remove(out);
  int embedded = tool({"embed", prog, "--image", in, "-o", out});
  if (embedded != 0 && embedded != 1) broken("embed ended with a status other than 0 or 1");
  if (embedded != 0 && fs::exists(out)) broken("a refused embed left an output file");
  if (embedded == 0) {
    imagetool::Located found;
    std::string error;
    if (!imagetool::locate(out, found, error) || found.read_error) broken("embedded program not readable");
    for (int k = 0; k < 7; ++k)
      if (found.data_address[k] == 0) broken("the locator misses a bank of an embedded image");
  }
  // Nothing but our own files: no temporary left behind.
  for (const auto &entry : fs::directory_iterator(b.folder)) {
    std::string name = entry.path().filename().string();
    if (name != "in.bin" && name != "prog" && name != "out") broken("a temporary was left behind");
  }
  return 0;
}
