// Writes a drive maker's firmware set as the release build test takes it,
// made without the image tool, into the folder given:
//   service.bin  the service firmware (no trailer)
//   new.bin      the new firmware, applicability id "1.00 "
//   damaged.bin  new.bin with one byte changed: its trailer no longer holds
//   short.bin    1000 bytes
//   other-service.bin  another service firmware
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/subprocess.h"
#include "support/vendor_firmware.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_vendor_files FOLDER\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const std::string fresh = support::vendor_firmware(21, "1.00 ");
  std::string damaged = fresh;
  damaged[150000] = static_cast<char>(damaged[150000] ^ 0x01);
  support::write_file(dir / "service.bin", support::vendor_firmware(22));
  support::write_file(dir / "new.bin", fresh);
  support::write_file(dir / "damaged.bin", damaged);
  support::write_file(dir / "short.bin", std::string(1000, 'V'));
  support::write_file(dir / "other-service.bin", support::vendor_firmware(23));
  return 0;
}
