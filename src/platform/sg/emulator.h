// Whether Linux runs on an emulated PC, from what the kernel shows of the
// firmware under `root` ("" for the running system; a test's folder).
#pragma once
#include <string>

namespace sg {

// True when the DMI system vendor (/sys/class/dmi/id/sys_vendor) is "QEMU"
// or "Bochs", or QEMU's configuration device is there
// (/sys/firmware/qemu_fw_cfg); false otherwise, and when none can be read.
bool emulator_signs(const std::string &root);

}  // namespace sg
