// The BIOS's tick count (0040:006C) as the program's clock: counted from
// the program's start and never falling, also when the BIOS sets it back to
// 0 at midnight (a day is 1573040 ticks).
#pragma once
#include <stdint.h>

namespace msdos {

class TickCounter {
 public:
  static constexpr uint32_t kTicksPerDay = 1573040;

  void start(uint32_t raw) {
    start_ = raw;
    last_ = raw;
    days_ = 0;
  }
  // Ticks since start for the BIOS count `raw`, read at least once a day.
  int32_t since_start(uint32_t raw) {
    if (raw < last_) ++days_;  // past midnight
    last_ = raw;
    return static_cast<int32_t>(days_ * kTicksPerDay + raw - start_);
  }
  // The last count read.
  uint32_t last() const { return last_; }

 private:
  uint32_t start_ = 0;
  uint32_t last_ = 0;
  uint32_t days_ = 0;
};

}  // namespace msdos
