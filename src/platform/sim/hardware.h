// The simulated PC's hardware side: the two 8259s, the vector table and the
// CPU's interrupt delivery, the BIOS data area, the two IDE channels with
// their devices, and the bus trace.
#pragma once
#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>

#include "platform/common/dos_call_masks.h"
#include "platform/common/left_as_found.h"
#include "platform/drives/field_faults.h"
#include "platform/drives/ide_channel.h"
#include "platform/drives/trace.h"
#include "platform/drives/unasked_interrupts.h"
#include "platform/host/clock.h"
#include "platform/host/settings.h"
#include "platform/hw.h"
#include "platform/sim/bios_data.h"
#include "platform/sim/pic.h"
#include "platform/sim/vector_table.h"

namespace sim {

struct MachineConfig;
class AtapiDrive;

class Hardware {
 public:
  Hardware(host::Clock &clock, const MachineConfig &config, const host::Settings &settings);
  ~Hardware();
  Hardware(const Hardware &) = delete;
  Hardware &operator=(const Hardware &) = delete;

  // Port access as the CPU does it (no clock cost: ports.cpp charges that).
  uint8_t read8(uint16_t port);
  void write8(uint16_t port, uint8_t value);
  uint16_t read16(uint16_t port);
  void write16(uint16_t port, uint16_t value);

  isr_t get_vector(int vector) const { return vectors_.get(vector); }
  void set_vector(int vector, isr_t handler);
  // Runs a saved handler as an interrupt would, with interrupts held.
  void chain(isr_t handler);

  uint8_t peek(uint16_t segment, uint16_t offset) const { return memory_.peek(segment, offset); }
  void poke(uint16_t segment, uint16_t offset, uint8_t value);

  // The CPU: while the master controller asks, acknowledge and run the
  // vector's handler; a handler runs with further interrupts held.
  void deliver_interrupts();
  bool in_interrupt() const { return in_interrupt_; }
  uint64_t interrupts_delivered() const { return delivered_; }

  // Both masks and vectors 0x76, 0x77 as at start; otherwise one line per
  // difference on `errors`.
  bool check_left_as_found(std::ostream &errors) const;
  // One line on `errors` for each drive whose state file could not be saved;
  // false when there was one.
  bool report_unsaved_states(std::ostream &errors) const;

  // Both masks as at start, when the program began.
  common::Masks masks_at_start() const { return {at_start_.master_mask, at_start_.slave_mask}; }
  // Whether DOS's disk can serve a file call now: one whose BIOS waits for
  // an interrupt (machine file: dos_disk_irq) fails while that line is
  // masked, with a critical error.
  bool dos_disk_ready();

  // What the BIOS default handler of an IRQ line does.
  void bios_interrupt(int irq);

  // For tests.
  Pic &master() { return master_; }
  Pic &slave() { return slave_; }
  VectorTable &vectors() { return vectors_; }
  uint8_t bios_disk_flag() const { return memory_.disk_flag(); }
  IdeChannel &channel(int index) { return *channels_[index & 1]; }
  IdeDevice *device(int position) { return channels_[(position >> 1) & 1]->device(position & 1); }
  AtapiDrive *atapi(int position);
  Trace &trace() { return trace_; }
  FieldFaults &field_faults() { return field_; }
  uint64_t unmapped_accesses() const { return unmapped_; }

 private:
  IdeChannel *channel_of(uint16_t port);
  // A channel's IRQ line at the slave: its cable's INTRQ (through the field
  // faults) or a device's unasked interrupt.
  void drive_line(int channel);

  host::Clock &clock_;
  std::unique_ptr<std::ofstream> trace_file_;
  Trace trace_;
  FieldFaults field_;
  Pic master_;
  Pic slave_;
  VectorTable vectors_;
  BiosData memory_;
  std::unique_ptr<IdeChannel> channels_[2];
  bool cable_line_[2] = {false, false};
  bool unasked_line_[2] = {false, false};
  std::unique_ptr<UnaskedInterrupts> unasked_;
  bool in_interrupt_ = false;
  uint64_t delivered_ = 0;
  uint64_t unmapped_ = 0;
  // As found at start, for the check at exit.
  common::MachineState at_start_{};
  int dos_disk_irq_;
};

}  // namespace sim
