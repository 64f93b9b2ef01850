#include "platform/x86/cmdline.h"

#include <string.h>

namespace x86 {

namespace {

bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

char fold(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

bool is_separator(char ch) { return ch == '/' || ch == '\\' || ch == ':'; }

// The first word of a module string: [begin, end).
const char *first_word_end(const char *s) {
  while (*s && !is_blank(*s)) ++s;
  return s;
}

const char *last_component(const char *begin, const char *end) {
  const char *p = begin;
  for (const char *q = begin; q < end; ++q)
    if (is_separator(*q)) p = q + 1;
  return p;
}

bool same(const char *a, const char *a_end, const char *b, const char *b_end) {
  if (a_end - a != b_end - b) return false;
  for (; a < a_end; ++a, ++b)
    if (fold(*a) != fold(*b)) return false;
  return true;
}

}  // namespace

int split_command_line(char *line, char **words, int max_words) {
  int count = 0;
  char *in = line;
  char *out = line;
  for (;;) {
    while (is_blank(*in)) ++in;
    if (!*in) break;
    char *word = out;
    bool quoted = false;
    while (*in && (quoted || !is_blank(*in))) {
      // Tested before the plain quote, so \" adds a quote without switching quoting. A quote left
      // open runs to the end of the line, and "" gives an empty word.
      if (in[0] == '\\' && in[1] == '"') {
        *out++ = '"';
        in += 2;
      } else if (*in == '"') {
        quoted = !quoted;
        ++in;
      } else {
        *out++ = *in++;
      }
    }
    // The word's end may overwrite the blank that ended it, never a
    // character still to be read: out never passes in.
    bool more = *in != '\0';
    if (more) ++in;
    *out++ = '\0';
    // Words past the limit are still parsed but not counted, so the result never exceeds
    // max_words.
    if (count < max_words) words[count++] = word;
    if (!more) break;
  }
  return count;
}

int take_word(char *line, const char *word) {
  int taken = 0;
  const int length = static_cast<int>(strlen(word));
  char *out = line;
  bool quoted = false;
  for (char *in = line; *in;) {
    // Looking back at in[-1] is sound although the line is being rewritten: out overtakes nothing,
    // and that place is either untouched or was written with its own character.
    bool word_start = !quoted && (in == line || is_blank(in[-1]));
    if (word_start && length > 0) {
      if (strncmp(in, word, length) == 0 && (in[length] == '\0' || is_blank(in[length]))) {
        in += length;
        ++taken;
        continue;
      }
    }
    if (*in == '"' && (in == line || in[-1] != '\\')) quoted = !quoted;
    *out++ = *in++;
  }
  *out = '\0';
  return taken;
}

int find_module(const char *const *module_strings, int count, const char *name) {
  if (!name || !*name) return -1;
  const char *name_end = name;
  while (*name_end) ++name_end;
  // Exact names get a full pass first: for "x.bin" among "/a/x.bin" and "x.bin" the answer is 1,
  // not 0.
  for (int i = 0; i < count; ++i) {
    const char *s = module_strings[i];
    if (s && same(s, first_word_end(s), name, name_end)) return i;
  }
  const char *base = last_component(name, name_end);
  // A name ending in a separator has an empty last component, which would match any module string
  // ending the same way.
  if (base == name_end) return -1;
  for (int i = 0; i < count; ++i) {
    const char *s = module_strings[i];
    if (!s) continue;
    const char *end = first_word_end(s);
    if (same(last_component(s, end), end, base, name_end)) return i;
  }
  return -1;
}

}  // namespace x86
