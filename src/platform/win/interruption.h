// The console's control events that would end the run at once (Ctrl-C,
// Ctrl-Break, the console window closed, log-off, shut-down): before the
// first firmware bank they end it cleanly; from the first bank on the run
// is held to its end, and the operator is told once. A drive left
// half-flashed is what must not happen.
#pragma once
#include <cstdint>
#include <functional>

namespace win {

class Interruption {
 public:
  // Ends the run for the event (does not return).
  using End = std::function<void(const char *event)>;
  // Tells the operator the event is held.
  using Tell = std::function<void(const char *event)>;

  Interruption(End end, Tell tell);
  // The handler removed; a close or shut-down held until now goes on.
  ~Interruption();
  Interruption(const Interruption &) = delete;
  Interruption &operator=(const Interruption &) = delete;

  // Before each command: the first upgrade page (MODE SELECT(10), page
  // 0x2B) is the first bank, and from it on the events are held.
  void before_command(const uint8_t packet[12]);
  // After each platform call: ends the run for an event that came before
  // the first bank, or tells of the first one held.
  void check();

 private:
  End end_;
  Tell tell_;
  bool told_ = false;
  bool ending_ = false;
};

// The words for a console control event ("Ctrl-C").
const char *event_name(unsigned long event);

// The interruption the platform's pass-through functions reach (set by the
// program's host), or none.
void set_interruption(Interruption *interruption);
void before_command(const uint8_t packet[12]);
void after_command();

}  // namespace win
