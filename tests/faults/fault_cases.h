// The failing upgrades of the fault tests, as one list: each case of the
// fault matrix and of the field misbehaviours, as a fault for the default
// PC's drive. The tables stay where their own tests read them; a case added
// there is in these lists too.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace faults {

struct FailingUpgrade {
  std::string name;
  // What goes wrong in the failing run only: [[drive.fault]] tables (drive
  // keys may stand before them); @PACKET@ stands for the ordinal below.
  std::string fault;
  std::string packet_of;        // trace text of the packet whose PACKET command the fault takes
  std::string drive_keys;       // more keys of the drive
  bool port_known_run = false;  // run as `cdrwflash 1 IMAGE`, with an image for any drive
};

// Defined beside the tables: fault_matrix_test.cpp and field_faults_test.cpp.
std::vector<FailingUpgrade> matrix_upgrades();
std::vector<FailingUpgrade> field_upgrades();

// The fault with @PACKET@ replaced by the ordinal of the PACKET command that
// carried `packet_of` in a run of `image` without the fault; nothing when
// there was no such packet.
std::optional<std::string> with_packet_ordinal(const FailingUpgrade &upgrade, const std::string &image);

std::string replace_all(std::string text, const std::string &from, const std::string &to);

}  // namespace faults
