// The bus trace: one line per event, stamped with virtual time. Off unless a
// stream is given; callers test on() before formatting anything.
#pragma once
#include <cstdarg>
#include <ostream>

#include "platform/host/clock.h"

namespace sim {

class Trace {
 public:
  Trace(const host::Clock &clock, std::ostream *stream) : clock_(clock), out_(stream) {}

  bool on() const { return out_ != nullptr; }
  // "SSSSSS.uuuuuu " then the formatted text and a line end.
  void line(const char *format, ...) __attribute__((format(printf, 2, 3)));

 private:
  const host::Clock &clock_;
  std::ostream *out_;
};

}  // namespace sim
