// The bare PC's formatter against the host C library's snprintf, for the
// conversions the system uses and the usual neighbours of each.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/x86/format.h"

namespace {

// Takes the formatter's output a character at a time; context is the std::string that ours passes
// in.
void append(void *context, char ch) { static_cast<std::string *>(context)->push_back(ch); }

// Besides making the text, each call checks that vformat's return value is the number of
// characters it handed out, so the comparisons below test both. The attribute lets the compiler
// check the arguments against the format.
__attribute__((format(printf, 1, 2))) std::string ours(const char *format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  int n = x86::vformat(append, &text, format, args);
  va_end(args);
  EXPECT_EQ(n, static_cast<int>(text.size())) << format;
  return text;
}

// The host's answer for the same arguments. vsnprintf cuts a text at 4095 characters here, so
// expected texts must stay shorter.
__attribute__((format(printf, 1, 2))) std::string theirs(const char *format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The arguments are evaluated twice, once for each formatter, so they must have no side effects. A
// failure prints them as written.
#define EXPECT_AS_LIBC(...) EXPECT_EQ(ours(__VA_ARGS__), theirs(__VA_ARGS__)) << #__VA_ARGS__

TEST(PcFormat, TheSystemsOwnTexts) {
  EXPECT_AS_LIBC("%s\n", "CDRW Firmware Upgrade program (V5.0)");
  EXPECT_AS_LIBC("Usage:   %s [port_id] [filename]\n", "CDRWFLASH.EXE");
  EXPECT_AS_LIBC("Open file: %s error", "nofile.bin");
  EXPECT_AS_LIBC("\nCheck IDE #%d", 2);
  EXPECT_AS_LIBC("Total %d drives detected but only the following drives can be upgraded.\n", 3);
  EXPECT_AS_LIBC("Drive %d : ", 0);
  EXPECT_AS_LIBC("%s, firmware version:%s\n", "ATAPI   CD-R/RW 52X", "1.00  ");
  EXPECT_AS_LIBC("firmware check sum : %04X\n", 0x00FF);
  EXPECT_AS_LIBC("firmware check sum : %04X\n", 0xBEEF);
  EXPECT_AS_LIBC("errorcode = %x, bank_no =%x", 0x24, 0xFF);
  EXPECT_AS_LIBC("%02x %02x %02x %02x\r\n", 5, 2, 0, 0);
  EXPECT_AS_LIBC("%02x %02x %02x %02x\r\n", 0x80, 0xAB, 0x0F, 0x100);
  EXPECT_AS_LIBC("Retry to adjust laser %d time\n", 2);
  // The tick count is divided as a float and only then widened, so the decimals carry a float's
  // rounding, which both formatters must show alike.
  EXPECT_AS_LIBC("Elapsed time spent:%f sec\n", static_cast<double>(201 / 18.2f));
  EXPECT_AS_LIBC("Elapsed time spent:%f sec\n", static_cast<double>(0 / 18.2f));
  EXPECT_AS_LIBC("Elapsed time spent:%f sec\n", static_cast<double>(1573040 / 18.2f));
  EXPECT_AS_LIBC("[%7s] [%7s] [%7s]", "ab", "abcdefg", "abcdefghij");
  EXPECT_AS_LIBC("[%2x] [%2x] [%2x]", 5, 0x5A, 0xABC);
  EXPECT_AS_LIBC("[%02i] [%02i] [%02i]", 7, 42, -3);
  EXPECT_AS_LIBC("[%c%c%c]", '|', '/', '-');
  EXPECT_AS_LIBC("%u %ld %lu %lx", 4000000000u, -123456789L, 4000000000UL, 0xDEADBEEFUL);
}

TEST(PcFormat, Integers) {
  EXPECT_AS_LIBC("%d %d %d %d", 0, -1, INT_MAX, INT_MIN);
  EXPECT_AS_LIBC("%i|%5d|%-5d|%05d|%+d|% d|%+05d|% 5d", 42, 42, 42, -42, 42, 42, -42, -42);
  // A precision sets the least number of digits: -7 under %8.3d is -007 padded to eight
  // characters, and zero under %.0d prints nothing.
  EXPECT_AS_LIBC("%.3d|%.0d|%.0d|%8.3d|%-8.3d|%.5d", 7, 0, 1, -7, 7, -12);
  // A negative * width means left-justified in its absolute value, so -6 and 3 give a 3 and five
  // spaces; a negative * precision counts as none given.
  EXPECT_AS_LIBC("%*d|%-*d|%*d|%.*d|%.*d", 6, 1, 6, 2, -6, 3, 4, 5, -1, 6);
  EXPECT_AS_LIBC("%u %u %o %#o %#o %o", 0u, UINT_MAX, 8u, 8u, 0u, 0777u);
  // The 0x prefix is left off for zero and counts towards the width: %#08x of 1 is 0x000001.
  EXPECT_AS_LIBC("%x %X %#x %#X %#x %#8x %#08x %-#8x|", 255u, 255u, 255u, 255u, 0u, 1u, 1u, 1u);
  EXPECT_AS_LIBC("%.4x|%8.4X|%#.4x|%#.0x|%.0x", 0xABu, 0xABu, 0xABu, 0u, 0u);
  EXPECT_AS_LIBC("%lld %lld %llu %llx %#llo", LLONG_MIN, LLONG_MAX, ULLONG_MAX, 0x123456789ABCDEFULL,
                 01234567012345670123ULL);
  EXPECT_AS_LIBC("%ld %lu %lX", LONG_MIN, ULONG_MAX, ULONG_MAX);
  // The argument arrives as an int and is cut to the named size: 70000 under %hd is 70000 - 65536
  // = 4464, and 300 under %hhd is 44.
  EXPECT_AS_LIBC("%hd %hu %hx %hhd %hhu %hhx", 70000, 70000, 0x12345, 300, 300, 0x1FF);
  EXPECT_AS_LIBC("%zu %zd %jd %ju %td", sizeof(int), static_cast<ssize_t>(-5), INTMAX_MIN, UINTMAX_MAX,
                 static_cast<ptrdiff_t>(-9));
  EXPECT_AS_LIBC("%p %p", static_cast<void *>(nullptr), reinterpret_cast<void *>(0x1234));
  EXPECT_AS_LIBC("%20p|%-20p|", reinterpret_cast<void *>(0xB8000), reinterpret_cast<void *>(0xB8000));
}

TEST(PcFormat, TextCharactersAndPercent) {
  // Precision cuts the text before the width pads it: %10.2s of "text" is eight spaces and "te".
  EXPECT_AS_LIBC("%s|%10s|%-10s|%.2s|%10.2s|%-10.2s|%.0s|", "text", "text", "text", "text", "text", "text", "text");
  EXPECT_AS_LIBC("%s%s%s", "", "a", "");
  EXPECT_AS_LIBC("%c|%3c|%-3c|", 'x', 'y', 'z');
  EXPECT_AS_LIBC("100%% %d%%", 5);
  EXPECT_AS_LIBC("no conversion at all\r\n");
  EXPECT_AS_LIBC("%*s|%-*s|", 5, "ab", 5, "ab");
}

TEST(PcFormat, WhatLibcLeavesOpen) {
  // Undefined for printf; the formatter must still not crash or run past
  // the format: a null text shows as (null), an unknown conversion and a
  // lone % at the end are written as they stand.
  const char *volatile none = nullptr;
  EXPECT_EQ(ours("[%s]", none), "[(null)]");
  // Held in a std::string, the format is no literal that the compiler's format check could read.
  std::string unknown = "[%y]";
  EXPECT_EQ(ours(unknown.c_str()), "[%y]");
  std::string trailing = "50%";
  EXPECT_EQ(ours(trailing.c_str()), "50%");
}

TEST(PcFormat, FixedPointAgainstATableOfValues) {
  // Exact halves go to the even digit: 0.5 and 2.5 under %.0f give 0 and 2, and 1.5 gives 2 as
  // well. 0.15 is stored slightly below its decimal value, so %.1f gives 0.1.
  const double values[] = {0.0,
                           -0.0,
                           0.5,
                           1.5,
                           2.5,
                           -2.5,
                           0.125,
                           0.375,
                           0.05,
                           0.15,
                           0.25,
                           1e-7,
                           -1e-7,
                           5e-7,
                           4.9999995e-7,
                           0.0000005,
                           123.456,
                           999999.9999995,
                           9.9999999,
                           1e15,
                           1e22,
                           1e300,
                           DBL_MAX,
                           -DBL_MAX,
                           DBL_MIN,
                           4.9406564584124654e-324,
                           3.14159265358979,
                           2.0 / 3.0,
                           static_cast<double>(10.989011f),
                           static_cast<double>(0.1f),
                           4294967296.0,
                           18446744073709551616.0,
                           HUGE_VAL,
                           -HUGE_VAL};
  // The smallest denormal, 2^-1074, has 1074 decimals, so %.1100f shows all of them and 26 zeros.
  const char *formats[] = {"%f",       "%.0f",      "%.1f",  "%.2f",    "%.3f",  "%.10f",  "%12.4f",
                           "%-12.3f|", "%+f",       "% f",   "%012.3f", "%#.0f", "%.20f",  "%F",
                           "%+.0f",    "%-+10.1f|", "%.60f", "%5.0f",   "%010f", "%.1100f"};
  for (double v : values)
    for (const char *f : formats) {
      std::string expected;
      // The longest text is -DBL_MAX under %.1100f: a sign, 309 digits, the point and 1100
      // decimals, 1411 characters.
      char buffer[4096];
      snprintf(buffer, sizeof buffer, f, v);
      expected = buffer;
      std::string got = ours(f, v);
      EXPECT_EQ(got, expected) << f << " with " << v;
    }
  EXPECT_AS_LIBC("%f %F", NAN, NAN);
  // The 0 flag does not apply to an infinity: %08f of -HUGE_VAL is padded with spaces.
  EXPECT_AS_LIBC("%8f|%-8f|%08f", NAN, HUGE_VAL, -HUGE_VAL);
}

TEST(PcFormat, FixedPointOverManyBitPatterns) {
  // A fixed pseudo-random walk over doubles of every magnitude that %f
  // prints with a sensible length, at the precisions that matter.
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    uint64_t bits = state;
    int exponent = 1023 - 40 + static_cast<int>((state >> 20) % 100);  // 2^-40 .. 2^59
    // Only the 11 exponent bits are replaced; sign and fraction stay as the walk made them. The
    // field runs from 983 to 1082, so v is never zero, denormal, infinite or NaN.
    bits = (bits & ~(uint64_t{0x7FF} << 52)) | (static_cast<uint64_t>(exponent) << 52);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    int precision = static_cast<int>((state >> 8) % 19);
    char buffer[512];
    snprintf(buffer, sizeof buffer, "%.*f", precision, v);
    ASSERT_EQ(ours("%.*f", precision, v), buffer) << precision << " " << v;
  }
}

}  // namespace
