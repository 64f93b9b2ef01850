/*
 * The checks fail quietly: an unopened vendor file leaves the name empty, matching neither vendor,
 * and is_directory reports errors through `ec` instead of throwing.
 */
#include "platform/sg/emulator.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace sg {

bool emulator_signs(const std::string &root) {
  std::ifstream vendor(root + "/sys/class/dmi/id/sys_vendor");
  std::string name;
  std::getline(vendor, name);
  if (name == "QEMU" || name == "Bochs") return true;
  std::error_code ec;
  return std::filesystem::is_directory(root + "/sys/firmware/qemu_fw_cfg", ec);
}

}  // namespace sg
