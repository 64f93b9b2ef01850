// The signals that would end the run at once (Ctrl-C, kill, a closed
// terminal, Ctrl-\): before the first firmware bank they end it cleanly;
// from the first bank on they are held until the run ends, and the operator
// is told once; job-control stops (Ctrl-Z) are ignored then. A drive left half-flashed is what must not happen.
#pragma once
#include <signal.h>
#include <termios.h>

#include <cstdint>
#include <functional>

namespace sg {

class Interruption {
 public:
  // Ends the run for the signal (does not return).
  using End = std::function<void(int signal)>;
  // Tells the operator the signal is held.
  using Tell = std::function<void(int signal)>;

  Interruption(End end, Tell tell);
  // Held signals are dropped, the old actions and mask come back.
  ~Interruption();
  Interruption(const Interruption &) = delete;
  Interruption &operator=(const Interruption &) = delete;

  // Before each command: the first upgrade page (MODE SELECT(10), page
  // 0x2B) is the first bank, and from it on the signals are held.
  void before_command(const uint8_t packet[12]);
  // After each platform call: ends the run for a signal that came before the
  // first bank, or tells of the first one held.
  void check();

 private:
  void hold();

  End end_;
  Tell tell_;
  bool holding_ = false;
  bool told_ = false;
  bool ending_ = false;
  sigset_t held_{};
  sigset_t old_mask_{};
  struct sigaction old_actions_[5]{};
  struct sigaction old_stops_[3]{};
  bool echo_restore_ = false;
  termios echo_before_{};
};

// The name of a signal the run takes ("SIGINT").
const char *signal_name(int signal);

// The interruption the platform's pass-through functions reach (set by the
// program's host), or none.
void set_interruption(Interruption *interruption);
void before_command(const uint8_t packet[12]);
void after_command();

}  // namespace sg
