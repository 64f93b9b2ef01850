// What every pass-through target shares: the time-outs of one command, the
// size a single command must move, and the ATAPI error register the program
// prints as errorcode, built from the sense data a failed command left.
#pragma once
#include <stdint.h>

namespace common {

// The operating system's time-out of one command. At a time-out it resets
// the drive, so a flashing drive must never reach one: 300 s for data to the
// drive (a bank; the drive writes its flash before the last one's status),
// 30 s for the vendor laser command and the tray (START STOP UNIT), 5 s for
// the rest, as the register-level engine waits.
constexpr unsigned kCommandTimeoutMs = 5000;
constexpr unsigned kSlowCommandTimeoutMs = 30000;
constexpr unsigned kBankTimeoutMs = 300000;
// A bank goes out whole in one command.
constexpr uint32_t kBankBytes = 40960;

// For a packet and the direction of its data (2: to the drive).
inline unsigned timeout_ms(const uint8_t packet[12], uint8_t direction) {
  constexpr uint8_t kStartStopUnit = 0x1B;
  constexpr uint8_t kLaser = 0x66;
  if (direction == 2) return kBankTimeoutMs;
  if (packet[0] == kLaser || packet[0] == kStartStopUnit) return kSlowCommandTimeoutMs;
  return kCommandTimeoutMs;
}

// As far as a drive or the operating system gave it.
struct SenseData {
  bool valid = false;
  uint8_t key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
  bool ili = false;  // fixed format only: incorrect length
  bool eom = false;  // fixed format only: end of medium
};

inline SenseData parse_sense(const uint8_t *s, unsigned length) {
  SenseData d;
  if (!s || length < 2) return d;
  uint8_t code = s[0] & 0x7F;
  if ((code == 0x70 || code == 0x71) && length >= 3) {
    d.valid = true;
    d.key = s[2] & 0x0F;
    d.ili = (s[2] & 0x20) != 0;
    d.eom = (s[2] & 0x40) != 0;
    if (length >= 13) d.asc = s[12];
    if (length >= 14) d.ascq = s[13];
  } else if (code == 0x72 || code == 0x73) {
    d.valid = true;
    d.key = s[1] & 0x0F;
    if (length >= 3) d.asc = s[2];
    if (length >= 4) d.ascq = s[3];
  }
  return d;
}

// The sense key in the high four bits; MCR (0x08) for 5A/01, EOM (0x02) and
// ILI (0x01) from the sense flags; ABRT (0x04) is not told by sense data
// and stays 0. A failure without sense (a time-out, a host adapter or
// driver error, a status other than CHECK) is ABORTED COMMAND, 0xB0, as the
// operating systems report their own time-outs.
inline uint8_t error_register(const SenseData &s) {
  constexpr uint8_t kAbortedCommand = 0x0B;
  if (!s.valid) return static_cast<uint8_t>(kAbortedCommand << 4);
  uint8_t error = static_cast<uint8_t>(s.key << 4);
  if (s.asc == 0x5A && s.ascq == 0x01) error |= 0x08;
  if (s.eom) error |= 0x02;
  if (s.ili) error |= 0x01;
  return error;
}

}  // namespace common
