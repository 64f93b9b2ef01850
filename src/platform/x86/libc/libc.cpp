// The small C library the system code uses: memory, strings, characters.
// Plain loops; the compiler may call memcpy and memset for copies of its own.
#include <ctype.h>
#include <stdint.h>
#include <string.h>

extern "C" {

// Copies upwards, so dest must not lie above src inside the same region: source bytes would be
// overwritten before they are read.
void *memcpy(void *dest, const void *src, size_t n) {
  auto *d = static_cast<unsigned char *>(dest);
  auto *s = static_cast<const unsigned char *>(src);
  while (n--) *d++ = *s++;
  return dest;
}

void *memmove(void *dest, const void *src, size_t n) {
  auto *d = static_cast<unsigned char *>(dest);
  auto *s = static_cast<const unsigned char *>(src);
  // Picks the direction in which each source byte is read before it is overwritten. Moving "abc"
  // up by one place runs from the end, c, b, a; running upwards would leave a in all three places.
  if (d < s) {
    while (n--) *d++ = *s++;
  } else if (d > s) {
    d += n;
    s += n;
    while (n--) *--d = *--s;
  }
  return dest;
}

void *memset(void *dest, int value, size_t n) {
  auto *d = static_cast<unsigned char *>(dest);
  while (n--) *d++ = static_cast<unsigned char>(value);
  return dest;
}

// Bytes compare as unsigned, so 0x80 ranks above 0x7F; an n of 0 compares equal.
int memcmp(const void *a, const void *b, size_t n) {
  auto *p = static_cast<const unsigned char *>(a);
  auto *q = static_cast<const unsigned char *>(b);
  for (; n; --n, ++p, ++q)
    if (*p != *q) return *p < *q ? -1 : 1;
  return 0;
}

void *memchr(const void *s, int ch, size_t n) {
  auto *p = static_cast<const unsigned char *>(s);
  for (; n; --n, ++p)
    if (*p == static_cast<unsigned char>(ch)) return const_cast<unsigned char *>(p);
  return nullptr;
}

size_t strlen(const char *s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// The bound is tested before the byte, so s[max] is never read and s needs no terminator within
// max.
size_t strnlen(const char *s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

int strcmp(const char *a, const char *b) {
  for (;; ++a, ++b) {
    auto x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

int strncmp(const char *a, const char *b, size_t n) {
  for (; n; --n, ++a, ++b) {
    auto x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
  return 0;
}

int strnicmp(const char *a, const char *b, size_t n) {
  for (; n; --n, ++a, ++b) {
    // The casts keep bytes from 0x80 up non-negative; toupper returns them unchanged, so only the
    // letters a to z fold.
    int x = toupper(static_cast<unsigned char>(*a)), y = toupper(static_cast<unsigned char>(*b));
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
  return 0;
}

int stricmp(const char *a, const char *b) { return strnicmp(a, b, SIZE_MAX); }

char *strcpy(char *dest, const char *src) {
  char *d = dest;
  while ((*d++ = *src++)) {
  }
  return dest;
}

// Writes exactly n bytes: a shorter src is padded with zeros, while a src of n or more characters
// leaves dest without a terminator.
char *strncpy(char *dest, const char *src, size_t n) {
  size_t i = 0;
  for (; i < n && src[i]; ++i) dest[i] = src[i];
  for (; i < n; ++i) dest[i] = '\0';
  return dest;
}

char *strcat(char *dest, const char *src) {
  strcpy(dest + strlen(dest), src);
  return dest;
}

char *strncat(char *dest, const char *src, size_t n) {
  char *d = dest + strlen(dest);
  while (n-- && *src) *d++ = *src++;
  *d = '\0';
  return dest;
}

char *strchr(const char *s, int ch) {
  for (;; ++s) {
    // The match is tested before the end, so a ch of 0 finds the terminator itself.
    if (*s == static_cast<char>(ch)) return const_cast<char *>(s);
    if (!*s) return nullptr;
  }
}

char *strrchr(const char *s, int ch) {
  const char *last = nullptr;
  for (;; ++s) {
    if (*s == static_cast<char>(ch)) last = s;
    if (!*s) return const_cast<char *>(last);
  }
}

char *strstr(const char *haystack, const char *needle) {
  size_t n = strlen(needle);
  for (; *haystack; ++haystack)
    if (strncmp(haystack, needle, n) == 0) return const_cast<char *>(haystack);
  // An empty needle matches at once in the loop; this covers an empty haystack, for which the loop
  // never runs.
  return n == 0 ? const_cast<char *>(haystack) : nullptr;
}

int isdigit(int ch) { return ch >= '0' && ch <= '9'; }
int islower(int ch) { return ch >= 'a' && ch <= 'z'; }
int isupper(int ch) { return ch >= 'A' && ch <= 'Z'; }
int isalpha(int ch) { return islower(ch) || isupper(ch); }
int isalnum(int ch) { return isalpha(ch) || isdigit(ch); }
int isxdigit(int ch) { return isdigit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'); }
int isspace(int ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }
int iscntrl(int ch) { return (ch >= 0 && ch < 0x20) || ch == 0x7F; }
int isprint(int ch) { return ch >= 0x20 && ch < 0x7F; }
int isgraph(int ch) { return ch > 0x20 && ch < 0x7F; }
int ispunct(int ch) { return isgraph(ch) && !isalnum(ch); }
int tolower(int ch) { return isupper(ch) ? ch - 'A' + 'a' : ch; }
int toupper(int ch) { return islower(ch) ? ch - 'a' + 'A' : ch; }

// 64-bit division, which 32-bit x86 code calls out for: shift and
// subtract, one bit a step. Division by zero traps, as the CPU's own does.
uint64_t udivmod64(uint64_t n, uint64_t d, uint64_t *remainder) {
  if (d == 0) __builtin_trap();
  uint64_t q = 0, r = 0;
  for (int bit = 63; bit >= 0; --bit) {
    // r holds at most the bits of n taken so far, so it is below 2^63 before each shift and loses
    // none. For 7 / 2 the last three steps give r = 1, then 3 - 2 = 1 twice, setting the two low
    // bits of q: 3, remainder 1.
    r = (r << 1) | ((n >> bit) & 1);
    if (r >= d) {
      r -= d;
      q |= uint64_t{1} << bit;
    }
  }
  if (remainder) *remainder = r;
  return q;
}

uint64_t __udivdi3(uint64_t n, uint64_t d) { return udivmod64(n, d, nullptr); }

uint64_t __umoddi3(uint64_t n, uint64_t d) {
  uint64_t r;
  udivmod64(n, d, &r);
  return r;
}

int64_t __divdi3(int64_t a, int64_t b) {
  // Negating as unsigned also works for the lowest int64_t, whose magnitude 2^63 has no signed
  // form.
  uint64_t ua = a < 0 ? uint64_t{0} - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  uint64_t ub = b < 0 ? uint64_t{0} - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
  uint64_t q = udivmod64(ua, ub, nullptr);
  // The quotient is negative when the signs differ and rounds toward zero: -7 / 2 gives 3, then
  // -3.
  return static_cast<int64_t>((a < 0) != (b < 0) ? uint64_t{0} - q : q);
}

int64_t __moddi3(int64_t a, int64_t b) {
  uint64_t ua = a < 0 ? uint64_t{0} - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  uint64_t ub = b < 0 ? uint64_t{0} - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
  uint64_t r;
  udivmod64(ua, ub, &r);
  // The remainder takes the sign of the dividend alone: -7 % 2 is -1, 7 % -2 is 1.
  return static_cast<int64_t>(a < 0 ? uint64_t{0} - r : r);
}

// What a freestanding C++ program still needs from its runtime.
int __cxa_atexit(void (*)(void *), void *, void *) { return 0; }
void __cxa_pure_virtual() { __builtin_trap(); }
// Compiled code passes this object's address to __cxa_atexit, which registers nothing here, so
// destructors handed to it are not run at exit.
void *__dso_handle = nullptr;
}
