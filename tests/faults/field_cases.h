// Drive misbehaviours seen in the field, each on the command where it
// shows, with the end the program's steps give for it on the register-level
// targets. One table for every test that runs them.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "faults/fault_cases.h"

namespace faults {

struct FieldCase {
  const char *name;
  const char *fault;       // [[drive.fault]] keys; @PACKET@ is the ordinal of `packet_of`
  const char *packet_of;   // trace text of the packet whose PACKET command the fault takes
  const char *drive_keys;  // more keys of the drive
  std::vector<std::string> tail;
  int status;
  double bound;  // virtual seconds from the fault to the end of the run
};

inline void PrintTo(const FieldCase &c, std::ostream *os) { *os << c.name; }

inline const std::vector<FieldCase> &field_cases() {
  static const std::vector<std::string> kSuccess = {"New firmware upgrade successfully.", "Elapsed time spent:* sec",
                                                    "Please restart your computer."};
  static const std::vector<std::string> kNoDrive = {"No CDRW drive are detected."};
  static const std::vector<std::string> kTrayOut = {"tray out error!!"};
  static const std::vector<std::string> kLaser = {"Adjust laser command error!!"};
  static const std::vector<std::string> kService = {"Service firmware upgrade fail.", "Please restart your computer."};
  auto new_bank = [](const char *errorcode_line) -> std::vector<std::string> {
    return {"New firmware upgrade fail.", std::string(errorcode_line) + "Please restart your computer."};
  };

  static const char kTrayOutPacket[] = "packet 1B 00 00 00 02";
  static const char kTrayInPacket[] = "packet 1B 00 00 00 03";

  static const std::vector<FieldCase> cases = {
      // The status register floating: from the command's packet the drive is
      // gone, so its interrupt never comes; a command after it meets BSY
      // (0xFF) or a DRQ that never clears (0x7F).
      {"float_ff_on_service_bank_3", "command = \"upgrade_page\"\nbank = 3\nnth = 1\nfield = \"float\"\nvalue = 0xFF",
       "", "", kService, 1, 1},
      {"float_7f_on_discovery_inquiry", "command = \"inquiry\"\nfield = \"float\"\nvalue = 0x7F", "", "", kNoDrive, 1,
       12.5},
      {"float_ff_after_inquiry_before_tray_out", "command = \"inquiry\"\nnth = 2\nfield = \"float\"\nvalue = 0xFF", "",
       "", kTrayOut, 1, 8},
      {"float_7f_after_inquiry_before_tray_out", "command = \"inquiry\"\nnth = 2\nfield = \"float\"\nvalue = 0x7F", "",
       "", kTrayOut, 1, 8},
      {"float_ff_from_tray_in_packet_command",
       "packet = @PACKET@\nfield = \"float\"",
       kTrayInPacket,
       "",
       {"Wait drive ready to flash new firmware *tray in error!!"},
       1,
       6},
      // DRQ never set for the packet: with the packet interrupt the engine
      // writes the packet into nothing and waits 5 s for the next phase;
      // without it, 2 s for DRQ.
      {"no_packet_drq_tray_out", "packet = @PACKET@\nfield = \"no_packet_drq\"", kTrayOutPacket, "", kTrayOut, 1, 5.2},
      {"no_packet_drq_tray_out_no_packet_interrupt", "packet = @PACKET@\nfield = \"no_packet_drq\"", kTrayOutPacket,
       "packet_interrupt = false\n", kTrayOut, 1, 2.2},
      // Wrong bits in the interrupt reason or the status of a data block.
      {"cod_in_data_discovery_inquiry", "command = \"inquiry\"\nfield = \"cod_in_data\"", "", "", kNoDrive, 1, 12.5},
      {"cod_in_data_service_bank_0", "command = \"upgrade_page\"\nbank = 0\nfield = \"cod_in_data\"", "", "", kService,
       1, 1},
      {"io_in_data_out_new_bank_3", "command = \"upgrade_page\"\nbank = 3\nnth = 2\nfield = \"io_in_data_out\"", "", "",
       new_bank("errorcode = 0, bank_no =3"), 1, 1},
      {"drq_with_check_laser_status", "command = \"laser_status\"\nfield = \"drq_with_check\"", "", "", kLaser, 1, 16},
      {"drq_with_check_mode_sense_then_bank_0", "command = \"mode_sense\"\nfield = \"drq_with_check\"", "", "",
       kService, 1, 4},
      // Block sizes: none, odd, more than the count.
      {"zero_block_discovery_inquiry", "command = \"inquiry\"\nfield = \"zero_block\"", "", "", kNoDrive, 1, 12.5},
      {"zero_block_new_bank_ff", "command = \"upgrade_page\"\nbank = 255\nnth = 2\nfield = \"zero_block\"", "", "",
       new_bank("errorcode = 0, bank_no =ff"), 1, 1},
      {"odd_block_discovery_inquiry", "command = \"inquiry\"\nfield = \"odd_block\"", "", "", kSuccess, 0, 240},
      {"odd_block_service_bank_0", "command = \"upgrade_page\"\nbank = 0\nfield = \"odd_block\"", "", "", kSuccess, 0,
       240},
      {"drq_after_end_discovery_inquiry", "command = \"inquiry\"\nfield = \"drq_after_end\"", "", "", kSuccess, 0, 240},
      {"drq_after_end_laser_status", "command = \"laser_status\"\nfield = \"drq_after_end\"\nvalue = 4", "", "",
       kSuccess, 0, 240},
      {"drq_after_end_service_bank_3", "command = \"upgrade_page\"\nbank = 3\nfield = \"drq_after_end\"", "", "",
       kService, 1, 1},
      // The data-out phase ended with good status before the whole bank went:
      // the bank failed, whatever the status says.
      {"short_data_out_service_bank_0", "command = \"upgrade_page\"\nbank = 0\nfield = \"short_data_out\"", "", "",
       kService, 1, 1},
      {"short_data_out_new_bank_3_one_block_short",
       "command = \"upgrade_page\"\nbank = 3\nnth = 2\nfield = \"short_data_out\"\nvalue = 40958", "", "",
       new_bank("errorcode = 0, bank_no =3"), 1, 1},
      {"short_data_out_new_bank_ff_nothing_taken",
       "command = \"upgrade_page\"\nbank = 255\nnth = 2\nfield = \"short_data_out\"\nvalue = 0", "", "",
       new_bank("errorcode = 0, bank_no =ff"), 1, 1},
      // Interrupts: a storm while the engine waits counts as the awaited
      // interrupt, whatever phase the drive is in; a late one fails its wait.
      {"irq_storm_tray_out", "command = \"tray_out\"\nfield = \"irq_storm\"", "", "", kTrayOut, 1, 6},
      {"irq_storm_service_bank_ff", "command = \"upgrade_page\"\nbank = 255\nfield = \"irq_storm\"\nvalue = 2000", "",
       "", kService, 1, 6},
      // A spurious interrupt while the line is masked is withdrawn by the next
      // status read before any wait unmasks it, as on the 8259A.
      {"spurious_irq_masked_line_between_laser_polls",
       "command = \"laser_status\"\nfield = \"spurious_irq\"\nvalue = 500", "", "", kSuccess, 0, 240},
      {"irq_storm_laser_status", "command = \"laser_status\"\nnth = 2\nfield = \"irq_storm\"\nvalue = 2000", "", "",
       kLaser, 1, 16},
      {"late_irq_tray_out", "command = \"tray_out\"\nfield = \"late_irq\"\nvalue = 6000", "", "", kTrayOut, 1, 5.2},
      {"late_irq_discovery_inquiry", "command = \"inquiry\"\nfield = \"late_irq\"\nvalue = 5500", "", "", kNoDrive, 1,
       12.5},
      {"late_irq_inside_the_wait_laser_status",
       "command = \"laser_status\"\nnth = 3\nfield = \"late_irq\"\nvalue = 4000", "", "", kSuccess, 0, 240},
      {"late_irq_laser_status_then_end_command", "command = \"laser_status\"\nfield = \"late_irq\"\nvalue = 5500", "",
       "", kLaser, 1, 16},
  };
  return cases;
}

// A field case as a failing upgrade of the default PC's drive.
inline FailingUpgrade as_upgrade(const FieldCase &c) {
  return {c.name, std::string("[[drive.fault]]\n") + c.fault + "\n", c.packet_of, c.drive_keys, false};
}

}  // namespace faults
