// Formatted output for the bare PC: printf's conversions without a C
// library. Characters go one at a time to a sink, so nothing is buffered
// and no text is ever cut.
#pragma once
#include <stdarg.h>

namespace x86 {

using format_sink = void (*)(void *context, char ch);

// Conversions d i u o x X c s p f F and %%, with flags - + blank # 0, width
// and precision (numbers or *), and the lengths hh h l ll j z t L. An
// unknown conversion is written out as it stands. %f is exact: the decimal
// digits of the binary value, the last one rounded half to even. Returns the
// number of characters written.
int vformat(format_sink sink, void *context, const char *format, va_list args);

}  // namespace x86
