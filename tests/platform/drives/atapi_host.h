// A host side for device tests: the register protocol of a PACKET command
// driven through the platform's port functions, step by step.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/drives/atapi_drive.h"
#include "platform/hw.h"
#include "platform/sim/hardware.h"
#include "platform/sim/machine.h"
#include "support/support.h"

namespace atapi_host {

constexpr uint8_t kBsy = 0x80, kDrq = 0x08, kCheck = 0x01;

struct Position {
  uint16_t base;
  uint8_t select;
  uint16_t control() const { return static_cast<uint16_t>(base + 0x206); }
};

constexpr Position kPositions[4] = {{0x1F0, 0xA0}, {0x1F0, 0xB0}, {0x170, 0xA0}, {0x170, 0xB0}};

// An IRQ 14 handler that counts what it takes and acknowledges both
// controllers, as a driver's handler would.
inline int g_interrupts = 0;
inline void counting_handler() {
  ++g_interrupts;
  outportb(0xA0, 0x20);
  outportb(0x20, 0x20);
}

// Moves virtual time on and lets the CPU take what became due.
inline void advance(support::TestPc &pc, host::Nanos by) {
  pc.clock().advance_to(pc.clock().now() + by);
  pc.hw().deliver_interrupts();
}

inline uint8_t alt_status(const Position &p) { return inportb(p.control()); }

// Polls the alternate status (no interrupt side effect) until the mask
// matches; false after `limit` of virtual time.
inline bool wait_status(support::TestPc &pc, const Position &p, uint8_t mask, uint8_t value,
                        host::Nanos limit = 10 * host::kSecond) {
  host::Nanos end = pc.clock().now() + limit;
  while (pc.clock().now() < end) {
    if ((alt_status(p) & mask) == value) return true;
  }
  return false;
}

inline void select(const Position &p) { outportb(static_cast<uint16_t>(p.base + 6), p.select); }

inline uint16_t byte_count(const Position &p) {
  uint8_t hi = inportb(static_cast<uint16_t>(p.base + 5));
  uint8_t lo = inportb(static_cast<uint16_t>(p.base + 4));
  return static_cast<uint16_t>(hi << 8 | lo);
}

inline uint8_t reason(const Position &p) { return inportb(static_cast<uint16_t>(p.base + 2)); }

// Check status, write the task file and PACKET, wait for DRQ, send the packet.
inline void send_packet(support::TestPc &pc, const Position &p, const std::array<uint8_t, 12> &packet, uint16_t limit) {
  select(p);
  ASSERT_TRUE(wait_status(pc, p, kBsy | kDrq, 0));
  outportb(static_cast<uint16_t>(p.base + 4), static_cast<uint8_t>(limit));
  outportb(static_cast<uint16_t>(p.base + 5), static_cast<uint8_t>(limit >> 8));
  outportb(static_cast<uint16_t>(p.base + 6), p.select);
  outportb(static_cast<uint16_t>(p.base + 7), 0xA0);
  ASSERT_TRUE(wait_status(pc, p, kBsy | kDrq, kDrq));
  ASSERT_EQ(reason(p), 1);
  for (int k = 0; k < 6; ++k) outport(p.base, static_cast<uint16_t>(packet[2 * k] | packet[2 * k + 1] << 8));
}

// One finished command as the host saw it.
struct Outcome {
  std::vector<uint16_t> blocks;  // byte counts of the DRQ blocks
  std::vector<uint8_t> data;     // data received
  uint8_t status = 0;
  uint8_t reason = 0;
  uint8_t error = 0;
};

// Reads the status; with DRQ clear the command is over and its status phase
// goes into `o`.
inline bool command_over(const Position &p, Outcome &o) {
  uint8_t s = inportb(static_cast<uint16_t>(p.base + 7));
  if (s & kDrq) return false;
  o.status = s;
  o.reason = reason(p);
  o.error = inportb(static_cast<uint16_t>(p.base + 1));
  return true;
}

// Data from the drive: each DRQ block read in full, then the status phase.
inline Outcome read_phases(support::TestPc &pc, const Position &p) {
  Outcome o;
  for (int guard = 0; guard < 1000; ++guard) {
    if (!wait_status(pc, p, kBsy, 0)) {
      ADD_FAILURE() << "drive stays busy";
      return o;
    }
    if (command_over(p, o)) return o;
    EXPECT_EQ(reason(p), 2);
    uint16_t n = byte_count(p);
    o.blocks.push_back(n);
    for (int w = 0; w < (n + 1) / 2; ++w) {
      uint16_t v = inport(p.base);
      o.data.push_back(static_cast<uint8_t>(v));
      if (2 * w + 1 < n) o.data.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  ADD_FAILURE() << "too many phases";
  return o;
}

// Data to the drive: each block the drive asks for, from `data`.
inline Outcome write_phases(support::TestPc &pc, const Position &p, const std::vector<uint8_t> &data) {
  Outcome o;
  size_t at = 0;
  for (int guard = 0; guard < 1000; ++guard) {
    if (!wait_status(pc, p, kBsy, 0, 120 * host::kSecond)) {
      ADD_FAILURE() << "drive stays busy";
      return o;
    }
    if (command_over(p, o)) return o;
    EXPECT_EQ(reason(p), 0);
    uint16_t n = byte_count(p);
    o.blocks.push_back(n);
    for (int w = 0; w < (n + 1) / 2; ++w) {
      uint16_t v = 0;
      if (at < data.size()) v = data[at];
      if (at + 1 < data.size()) v = static_cast<uint16_t>(v | data[at + 1] << 8);
      at += 2;
      outport(p.base, v);
    }
  }
  ADD_FAILURE() << "too many phases";
  return o;
}

inline Outcome command_in(support::TestPc &pc, const Position &p, const std::array<uint8_t, 12> &packet,
                          uint16_t limit) {
  send_packet(pc, p, packet, limit);
  return read_phases(pc, p);
}

inline Outcome command_out(support::TestPc &pc, const Position &p, const std::array<uint8_t, 12> &packet,
                           uint16_t limit, const std::vector<uint8_t> &data) {
  send_packet(pc, p, packet, limit);
  return write_phases(pc, p, data);
}

constexpr std::array<uint8_t, 12> inquiry(uint8_t allocation) {
  return {0x12, 0, 0, 0, allocation, 0, 0, 0, 0, 0, 0, 0};
}

}  // namespace atapi_host
