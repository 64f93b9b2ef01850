// One word of the operator's answers, as DOS's console gives the program:
// white space skipped, then at most size - 1 characters and a NUL, the rest
// of a longer word dropped. Ctrl+Z ends the input, as it does on DOS.
#pragma once

namespace common {

constexpr int kEndOfInput = 0x1A;  // Ctrl+Z

constexpr bool is_word_space(int ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// `next()` gives the next character, or -1 at the end of the input. 1 for a
// word in `buffer`, 0 at the end.
template <class Next>
int read_word(Next next, char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int ch = next();
  while (ch >= 0 && is_word_space(ch)) ch = next();
  if (ch < 0) return 0;
  int n = 0;
  while (ch >= 0 && !is_word_space(ch)) {
    if (n < size - 1) buffer[n++] = static_cast<char>(ch);
    ch = next();
  }
  buffer[n] = '\0';
  return 1;
}

}  // namespace common
