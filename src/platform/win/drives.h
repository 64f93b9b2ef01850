// The drives at the program's four positions, reached through SCSI
// pass-through on their \\.\X: handles: opened read-write when first used,
// checked and held alone once the upgrade of one begins, each command one
// IOCTL_SCSI_PASS_THROUGH_DIRECT call with a page-aligned buffer.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace win {

class Drives {
 public:
  using Say = std::function<void(const std::string &line)>;
  // Measures the wall time of each call, so the program's clock can follow
  // the time the drive took.
  using Spent = std::function<void(int64_t nanoseconds)>;

  // `say`: a refusal on the screen; `note`: a line for the operator beside
  // it (what the program cannot hold off here).
  Drives(std::vector<char> letters, Say say, Say note, Spent spent = nullptr);
  ~Drives();
  Drives(const Drives &) = delete;
  Drives &operator=(const Drives &) = delete;

  bool present(int position) const;
  // The checks before the upgrade: a bank fits, the volume and the drive
  // held alone, the PC kept awake.
  bool claim(int position);
  // 1 good, 0 failed (`error` set), -1 refused (said why).
  int command(int position, const uint8_t packet[12], uint8_t direction, uint8_t *buffer, uint32_t length,
              uint8_t &error);
  void release();

  char letter(int position) const { return letters_[static_cast<size_t>(position)]; }

 private:
  bool open(int position);
  void refuse(int position, const std::string &why) const;
  bool hold_volume(int position);
  bool hold_drive(int position);
  bool held_elsewhere(int position, std::string &caller) const;

  std::vector<char> letters_;
  Say say_;
  Say note_;
  Spent spent_;
  std::array<void *, 4> handles_{};
  std::array<bool, 4> volume_locked_{};
  std::array<bool, 4> drive_locked_{};
  bool awake_ = false;
  uint8_t *buffer_ = nullptr;  // page-aligned, one bank
};

// The drives the platform functions reach (set by the start-up).
void set_drives(Drives *drives);

}  // namespace win
