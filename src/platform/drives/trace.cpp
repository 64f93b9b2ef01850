/*
 * Writes one trace event as a virtual-time stamp followed by the caller's printf-style text, built
 * in a fixed stack buffer.
 */
#include "platform/drives/trace.h"

#include <cstdio>

namespace sim {

void Trace::line(const char *format, ...) {
  if (!out_) return;
  char text[512];
  host::Nanos now = clock_.now();
  int n = std::snprintf(text, sizeof text, "%6lld.%06lld ", static_cast<long long>(now / host::kSecond),
                        static_cast<long long>((now % host::kSecond) / host::kMicro));
  va_list args;
  va_start(args, format);
  int m = std::vsnprintf(text + n, sizeof text - static_cast<size_t>(n), format, args);
  va_end(args);
  // vsnprintf returns the length the full text needed, so an event over 511 characters is cut to
  // what the buffer holds.
  size_t length = static_cast<size_t>(n) + (m < 0 ? 0 : static_cast<size_t>(m));
  if (length > sizeof text - 1) length = sizeof text - 1;
  out_->write(text, static_cast<std::streamsize>(length));
  out_->put('\n');
}

}  // namespace sim
