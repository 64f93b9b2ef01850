// FindEntryPoint over fuzzed program files, checked against a plain model of
// the scan: windows of 40960 bytes, at most one header a window, the first
// header giving the trailer's place nine bytes before it.
//
// Input: a file of up to 512 KiB described compactly, so the fuzzer can place
// labels anywhere in a program-sized file: bytes 0-2 the file size, byte 3
// flags (bit 0: the read of window k fails outright, k = byte 4 % 32), then
// patches of [offset: 3 bytes][length: 1 byte][bytes]. A patch whose first
// byte is '*' writes the label and its zero byte there.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fake_pc.h"
#include "image/image.h"
#include "platform/dos.h"
#include "transport/interrupt_capture.h"
#include "transport/packet_engine.h"

namespace {

const char kLabel[] = "ZUL CD-ROM UPGRADE";  // the 18 characters; a header adds a zero byte
constexpr uint32_t kWindow = 40960;

[[noreturn]] void broken(const char *what) {
  std::fprintf(stderr, "locator fuzz: %s\n", what);
  std::abort();
}

struct Model {
  bool read_error = false;
  uint32_t data_address[7] = {};
  uint32_t agid_ptr = 0;
};

Model scan(const std::vector<uint8_t> &file, int64_t fail_at) {
  Model m;
  int found = 0;
  for (uint64_t location = 0; location < file.size() && found < 7; location += kWindow) {
    if ((fail_at >= 0 && static_cast<int64_t>(location) >= fail_at) || location >= file.size()) {
      m.read_error = true;
      return m;
    }
    uint64_t end = location + kWindow < file.size() ? location + kWindow : file.size();
    for (uint64_t p = location; p < end; ++p) {
      if (p + 19 > end) break;
      if (file[p] != 'Z' || std::memcmp(&file[p], kLabel, 18) != 0 || file[p + 18] != 0) continue;
      if (found == 0) m.agid_ptr = static_cast<uint32_t>(p - 9);
      m.data_address[found++] = static_cast<uint32_t>(p + 30);
      break;
    }
  }
  if (file.empty()) m.read_error = true;
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5) return 0;
  size_t file_size =
      (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8 | static_cast<size_t>(data[2] & 0x07) << 16);
  int64_t fail_at = (data[3] & 1) ? static_cast<int64_t>(data[4] % 32) * kWindow : -1;
  std::vector<uint8_t> file(file_size, 0);
  for (size_t at = 5; at + 4 <= size;) {
    size_t offset = static_cast<size_t>(data[at]) | static_cast<size_t>(data[at + 1]) << 8 |
                    static_cast<size_t>(data[at + 2]) << 16;
    size_t length = data[at + 3];
    at += 4;
    if (length > size - at) length = size - at;
    if (length > 0 && data[at] == '*') {
      for (size_t i = 0; i < 19 && offset + i < file.size(); ++i)
        file[offset + i] = i < 18 ? static_cast<uint8_t>(kLabel[i]) : 0;
    } else {
      for (size_t i = 0; i < length && offset + i < file.size(); ++i) file[offset + i] = data[at + i];
    }
    at += length;
  }

  fakepc::reset(nullptr, 0);
  fakepc::set_file(file.data(), file.size(), fail_at);
  int handle = 0;
  dos_open("program", &handle);
  rfd = handle;
  filesize = static_cast<uint32_t>(file.size());
  primary_irq_trapped = 0;
  secondary_irq_trapped = 0;
  AGID_ptr = 0;

  Model want = scan(file, fail_at);
  bool exited = false;
  int status = 0;
  try {
    FindEntryPoint();
  } catch (const fakepc::Exit &e) {
    exited = true;
    status = e.status;
  }
  if (exited != want.read_error) broken("read error not as the scan says");
  if (exited) {
    if (status != 255) broken("read error ended with a status other than 255");
    return 0;
  }
  for (int k = 0; k < 7; ++k)
    if (data_address[k] != want.data_address[k]) broken("a bank offset differs from the scan");
  if (AGID_ptr != want.agid_ptr) broken("the trailer offset differs from the scan");
  return 0;
}
