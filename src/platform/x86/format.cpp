#include "platform/x86/format.h"

#include <stdint.h>

namespace x86 {

namespace {

// Characters reach the sink only through put, which keeps count equal to what was sent. A direct
// call to sink elsewhere would make vformat's result too small.
struct Out {
  format_sink sink;
  void *context;
  int count;

  void put(char ch) {
    sink(context, ch);
    ++count;
  }
  // A zero or negative n writes nothing, so callers pass computed paddings without a check.
  void repeat(char ch, int n) {
    for (; n > 0; --n) put(ch);
  }
  void text(const char *s, int n) {
    for (int i = 0; i < n; ++i) put(s[i]);
  }
};

struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // none given
};

enum class Length { none, hh, h, l, ll, j, z, t, L };

// v / 10, remainder returned, with 32-bit divisions only: the bare PC has no
// helper for 64-bit division.
uint32_t divmod10(uint64_t &v) {
  uint32_t hi = static_cast<uint32_t>(v >> 32);
  uint32_t lo = static_cast<uint32_t>(v);
  uint32_t qh = hi / 10;
  uint32_t r = hi % 10;
  // The remainder is below 10, so x stays below 655360 and each partial quotient fits 16 bits. For
  // v = 2^32: hi leaves 1, x = 65536 gives q1 = 6553 remainder 6, x = 393216 gives q0 = 39321
  // remainder 6, hence 429496729 and digit 6.
  uint32_t x = (r << 16) | (lo >> 16);
  uint32_t q1 = x / 10;
  r = x % 10;
  x = (r << 16) | (lo & 0xFFFF);
  uint32_t q0 = x / 10;
  r = x % 10;
  v = (static_cast<uint64_t>(qh) << 32) | (q1 << 16) | q0;
  return r;
}

// Sign or radix prefix, then `zeros` zeros, then the digits, padded to the
// width. `zero_pad` fills the width with zeros after the prefix.
void emit_field(Out &out, const Spec &spec, const char *prefix, int prefix_len, int zeros, const char *digits,
                int ndigits, bool zero_pad) {
  // Blanks go before the prefix but padding zeros after it, so -42 becomes "   -42" with %6d and
  // "-00042" with %06d.
  int total = prefix_len + zeros + ndigits;
  int pad = spec.width > total ? spec.width - total : 0;
  if (!spec.left && !zero_pad) out.repeat(' ', pad);
  out.text(prefix, prefix_len);
  if (!spec.left && zero_pad) out.repeat('0', pad);
  out.repeat('0', zeros);
  out.text(digits, ndigits);
  if (spec.left) out.repeat(' ', pad);
}

void format_integer(Out &out, const Spec &spec, uint64_t value, bool negative, int base, bool upper, bool is_signed,
                    bool pointer = false) {
  // The longest case is 64 bits in octal, 22 digits.
  char digits[24];
  int n = 0;
  const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  bool was_zero = value == 0;
  if (base == 10) {
    while (value != 0) digits[n++] = static_cast<char>('0' + divmod10(value));
  } else {
    int shift = base == 16 ? 4 : 3;
    while (value != 0) {
      // For base 16 or 8, base - 1 is a mask of one digit's bits (15 or 7), so no division is
      // needed.
      digits[n++] = set[value & static_cast<uint64_t>(base - 1)];
      value >>= shift;
    }
  }
  // The loops above produce nothing for zero. It gets its one digit here, unless a precision of 0
  // was given, which prints zero as no digits at all.
  if (was_zero && spec.precision != 0) digits[n++] = '0';
  // Most significant digit first.
  for (int i = 0, j = n - 1; i < j; ++i, --j) {
    char t = digits[i];
    digits[i] = digits[j];
    digits[j] = t;
  }
  // Precision is a minimum digit count: %.5d of 42 has n = 2 and gets three zeros, "00042".
  int zeros = spec.precision > n ? spec.precision - n : 0;
  char prefix[2];
  int prefix_len = 0;
  if (is_signed) {
    if (negative)
      prefix[prefix_len++] = '-';
    else if (spec.plus)
      prefix[prefix_len++] = '+';
    else if (spec.space)
      prefix[prefix_len++] = ' ';
  } else if (spec.alt || pointer) {
    // Octal's # asks only for a leading zero, so none is added if the precision already supplied
    // one. 8 prints as "010" with %#o and also with %#.3o; zero with %#.0o still prints "0".
    if (base == 8 && zeros == 0 && (n == 0 || digits[0] != '0')) zeros = 1;
    if (base == 16 && !was_zero) {
      prefix[prefix_len++] = '0';
      prefix[prefix_len++] = upper ? 'X' : 'x';
    }
  }
  // A given precision switches the 0 flag off for integers, and left alignment does too.
  bool zero_pad = spec.zero && !spec.left && spec.precision < 0;
  emit_field(out, spec, prefix, prefix_len, zeros, digits, n, zero_pad);
}

// Big binary numbers for %f, 32-bit limbs, least significant first: enough
// for every double's integer part (below 2^1024) and fraction (1074 bits).
constexpr int kLimbs = 36;

// Stores value * 2^offset after clearing all the limbs. The highest set bit plus offset must stay
// below kLimbs * 32 = 1152; the integer part reaches bit 1023 and the fraction bit 1087 at most.
void place_bits(uint32_t *limbs, uint64_t value, int offset) {
  for (int i = 0; i < kLimbs; ++i) limbs[i] = 0;
  for (int bit = 0; bit < 64; ++bit)
    if ((value >> bit) & 1) {
      int at = offset + bit;
      limbs[at / 32] |= 1u << (at % 32);
    }
}

// Divides by 10 in place, most significant limb first, with 16-bit halves
// so that each step is a 32-bit division. Returns the remainder.
uint32_t bignum_divmod10(uint32_t *limbs, int n) {
  // The remainder carries from each half into the next lower one, as in long division by hand.
  // With n = 0 the result is 0, which gives a zero integer part its digit.
  uint32_t r = 0;
  for (int i = n - 1; i >= 0; --i) {
    uint32_t x = (r << 16) | (limbs[i] >> 16);
    uint32_t qh = x / 10;
    r = x % 10;
    x = (r << 16) | (limbs[i] & 0xFFFF);
    uint32_t ql = x / 10;
    r = x % 10;
    limbs[i] = (qh << 16) | ql;
  }
  return r;
}

bool bignum_is_zero(const uint32_t *limbs, int n) {
  for (int i = 0; i < n; ++i)
    if (limbs[i]) return false;
  return true;
}

// Digits a double's fraction can have: 1074 at most, then all zeros.
constexpr int kMaxFraction = 1080;
// The largest double has 309 digits before the point.
constexpr int kMaxInteger = 312;

void format_float(Out &out, const Spec &spec, double value, bool upper) {
  uint64_t bits;
  __builtin_memcpy(&bits, &value, sizeof bits);
  bool negative = (bits >> 63) != 0;
  int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);

  char prefix[1];
  int prefix_len = 0;
  if (negative)
    prefix[prefix_len++] = '-';
  else if (spec.plus)
    prefix[prefix_len++] = '+';
  else if (spec.space)
    prefix[prefix_len++] = ' ';

  // An exponent of all ones means infinity, or NaN if the mantissa is not zero. These are padded
  // with blanks even under the 0 flag.
  if (exponent == 0x7FF) {
    const char *word = mantissa ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    emit_field(out, spec, prefix, prefix_len, 0, word, 3, false);
    return;
  }
  int e;
  if (exponent == 0) {
    // Zero and subnormals have no implied leading bit, and share the exponent of the smallest
    // normal numbers.
    e = -1074;
  } else {
    mantissa |= uint64_t{1} << 52;
    // 1075 is the exponent bias 1023 plus the 52 mantissa bits, as the mantissa is taken as a
    // whole number. For 1.0 the field is 1023, so e = -52 and mantissa = 2^52.
    e = exponent - 1075;
  }
  // value = mantissa * 2^e
  uint32_t integer[kLimbs];
  uint32_t fraction[kLimbs];
  int fraction_limbs = 0;
  if (e >= 0) {
    place_bits(integer, mantissa, e);
    place_bits(fraction, 0, 0);
  } else {
    int k = -e;  // fraction bits
    // Shifting a 64-bit value by 64 or more is undefined, hence the tests on k. The mantissa has
    // at most 53 bits, so for such k the integer part is 0 and the whole mantissa is fraction.
    place_bits(integer, k < 64 ? mantissa >> k : 0, 0);
    uint64_t low = k < 64 ? mantissa & ((uint64_t{1} << k) - 1) : mantissa;
    fraction_limbs = (k + 31) / 32;
    // The binary point sits at the top of the last limb.
    place_bits(fraction, low, fraction_limbs * 32 - k);
  }

  int precision = spec.precision < 0 ? 6 : spec.precision;
  char frac[kMaxFraction];
  int nfrac = precision < kMaxFraction ? precision : kMaxFraction;
  // Each pass multiplies the fraction by 10, and what overflows the top limb is the next decimal
  // digit. For 0.25 the top limb is 0x40000000; times 10 it gives digit 2 and leaves 0x80000000,
  // exactly one half. The rounding below relies on this leftover.
  for (int i = 0; i < nfrac; ++i) {
    uint32_t carry = 0;
    for (int j = 0; j < fraction_limbs; ++j) {
      uint64_t p = static_cast<uint64_t>(fraction[j]) * 10 + carry;
      fraction[j] = static_cast<uint32_t>(p);
      carry = static_cast<uint32_t>(p >> 32);
    }
    frac[i] = static_cast<char>('0' + carry);
  }

  char intbuf[kMaxInteger + 1];
  int nint = 0;
  char *digits = intbuf + 1;  // room for a carry into a new digit
  {
    char reversed[kMaxInteger];
    int n = 0;
    int used = kLimbs;
    while (used > 0 && integer[used - 1] == 0) --used;
    // Runs at least once, so a value below 1 still gets "0" before the point. Digits come out
    // lowest first and are turned round afterwards.
    do {
      reversed[n++] = static_cast<char>('0' + bignum_divmod10(integer, used));
      while (used > 0 && integer[used - 1] == 0) --used;
    } while (used > 0);
    for (int i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
    nint = n;
  }

  // Round the remaining fraction half to even.
  bool up = false;
  if (fraction_limbs > 0) {
    uint32_t top = fraction[fraction_limbs - 1];
    bool rest = !bignum_is_zero(fraction, fraction_limbs - 1);
    if (top > 0x80000000u || (top == 0x80000000u && rest)) {
      up = true;
    } else if (top == 0x80000000u) {
      // An exact half goes to the even neighbour: %.1f prints 0.25 as "0.2" and 0.75 as "0.8".
      // Without fraction digits the last integer digit decides, so %.0f prints 2.5 as "2".
      char last = nfrac > 0 ? frac[nfrac - 1] : digits[nint - 1];
      up = ((last - '0') & 1) != 0;
    }
  }
  if (up) {
    int i = nfrac - 1;
    for (; i >= 0; --i) {
      if (frac[i] == '9') {
        frac[i] = '0';
      } else {
        ++frac[i];
        break;
      }
    }
    // The carry ran through all the fraction digits, or there were none, so it goes on into the
    // integer part.
    if (i < 0) {
      int j = nint - 1;
      for (; j >= 0; --j) {
        if (digits[j] == '9') {
          digits[j] = '0';
        } else {
          ++digits[j];
          break;
        }
      }
      if (j < 0) {
        // All integer digits were nines and are now zeros: 9.5 with %.0f goes from "9" to "0" to
        // "10", using the spare place before digits.
        --digits;
        digits[0] = '1';
        ++nint;
      }
    }
  }

  bool point = precision > 0 || spec.alt;
  int body = nint + (point ? 1 : 0) + precision;
  int total = prefix_len + body;
  int pad = spec.width > total ? spec.width - total : 0;
  bool zero_pad = spec.zero && !spec.left;
  if (!spec.left && !zero_pad) out.repeat(' ', pad);
  out.text(prefix, prefix_len);
  if (zero_pad) out.repeat('0', pad);
  out.text(digits, nint);
  if (point) out.put('.');
  out.text(frac, nfrac);
  // Digits beyond kMaxFraction are all zeros, so they are written without being stored.
  out.repeat('0', precision - nfrac);
  if (spec.left) out.repeat(' ', pad);
}

int parse_number(const char *&p) {
  int n = 0;
  while (*p >= '0' && *p <= '9') {
    // Further digits are skipped once n reaches 100000000, so n stays below 1000000000 and cannot
    // overflow an int.
    if (n < 100000000) n = n * 10 + (*p - '0');
    ++p;
  }
  return n;
}

}  // namespace

int vformat(format_sink sink, void *context, const char *format, va_list args) {
  Out out{sink, context, 0};
  va_list ap;
  // Arguments are taken from a copy, and va_end below closes that copy; args remains the caller's
  // to end.
  va_copy(ap, args);
  const char *p = format;
  while (*p) {
    if (*p != '%') {
      out.put(*p++);
      continue;
    }
    // Remembers the % so that an unknown conversion can be written out in full.
    const char *start = p++;
    Spec spec;
    // Flags may come in any order and repeat. A 0 here is always a flag, so a width starts at the
    // first other digit.
    for (;; ++p) {
      if (*p == '-')
        spec.left = true;
      else if (*p == '+')
        spec.plus = true;
      else if (*p == ' ')
        spec.space = true;
      else if (*p == '#')
        spec.alt = true;
      else if (*p == '0')
        spec.zero = true;
      else
        break;
    }
    if (*p == '*') {
      ++p;
      int w = va_arg(ap, int);
      if (w < 0) {
        spec.left = true;
        // A negative * width means left alignment. The limit also avoids negating the lowest int,
        // which would overflow.
        w = w < -100000000 ? 100000000 : -w;
      }
      spec.width = w;
    } else {
      spec.width = parse_number(p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++p;
        int v = va_arg(ap, int);
        // A negative * precision counts as not given.
        spec.precision = v < 0 ? -1 : v;
      } else {
        spec.precision = parse_number(p);
      }
    }
    Length length = Length::none;
    switch (*p) {
      case 'h':
        ++p;
        length = Length::h;
        if (*p == 'h') {
          ++p;
          length = Length::hh;
        }
        break;
      case 'l':
        ++p;
        length = Length::l;
        if (*p == 'l') {
          ++p;
          length = Length::ll;
        }
        break;
      case 'j':
        ++p;
        length = Length::j;
        break;
      case 'z':
        ++p;
        length = Length::z;
        break;
      case 't':
        ++p;
        length = Length::t;
        break;
      case 'L':
        ++p;
        length = Length::L;
        break;
      default: break;
    }
    char conversion = *p;
    // The terminator is not stepped over, so a format that ends inside a conversion stops the
    // outer loop, and the default case prints the fragment, such as "%5".
    if (conversion) ++p;
    switch (conversion) {
      case 'd':
      case 'i': {
        int64_t v;
        switch (length) {
          case Length::l: v = va_arg(ap, long); break;
          case Length::ll:
          case Length::j: v = va_arg(ap, long long); break;
          case Length::z:
          case Length::t: v = static_cast<int64_t>(va_arg(ap, __PTRDIFF_TYPE__)); break;
          // Types shorter than int arrive promoted to int and are cut back here: 200 with %hhd
          // prints -56.
          case Length::hh: v = static_cast<signed char>(va_arg(ap, int)); break;
          case Length::h: v = static_cast<short>(va_arg(ap, int)); break;
          default: v = va_arg(ap, int); break;
        }
        // Negating as unsigned is defined even for the lowest int64_t, whose magnitude 2^63 has no
        // signed form.
        uint64_t magnitude = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        format_integer(out, spec, magnitude, v < 0, 10, false, true);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        uint64_t v;
        switch (length) {
          case Length::l: v = va_arg(ap, unsigned long); break;
          case Length::ll:
          case Length::j: v = va_arg(ap, unsigned long long); break;
          case Length::z:
          case Length::t: v = va_arg(ap, __SIZE_TYPE__); break;
          case Length::hh: v = static_cast<unsigned char>(va_arg(ap, unsigned)); break;
          case Length::h: v = static_cast<unsigned short>(va_arg(ap, unsigned)); break;
          default: v = va_arg(ap, unsigned); break;
        }
        int base = conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16;
        format_integer(out, spec, v, false, base, conversion == 'X', false);
        break;
      }
      case 'p': {
        void *v = va_arg(ap, void *);
        if (!v) {
          emit_field(out, spec, "", 0, 0, "(nil)", 5, false);
        } else {
          spec.alt = true;
          format_integer(out, spec, reinterpret_cast<__UINTPTR_TYPE__>(v), false, 16, false, false, true);
        }
        break;
      }
      case 'c': {
        char ch = static_cast<char>(va_arg(ap, int));
        emit_field(out, spec, "", 0, 0, &ch, 1, false);
        break;
      }
      case 's': {
        const char *s = va_arg(ap, const char *);
        if (!s) s = "(null)";
        int n = 0;
        while (s[n] && (spec.precision < 0 || n < spec.precision)) ++n;
        emit_field(out, spec, "", 0, 0, s, n, false);
        break;
      }
      case 'f':
      case 'F': {
        // A long double is narrowed first, because format_float takes apart a double's bits.
        double v = length == Length::L ? static_cast<double>(va_arg(ap, long double)) : va_arg(ap, double);
        format_float(out, spec, v, conversion == 'F');
        break;
      }
      case '%': out.put('%'); break;
      default:
        // Not a conversion this formatter knows: shown as written.
        out.text(start, static_cast<int>(p - start));
        break;
    }
  }
  va_end(ap);
  return out.count;
}

}  // namespace x86
