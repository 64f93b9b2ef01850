#include "platform/msdos/psp.h"

namespace msdos {

namespace {

constexpr int kTailMax = 127;

// Copies the NUL-ended string at `offset` into out; 0 when it runs past
// `limit` or does not fit.
int copy_string(ByteReader read, const void *context, uint16_t limit, uint32_t offset, char *out, int size) {
  for (int n = 0; n < size; ++n, ++offset) {
    if (offset >= limit) return 0;
    char ch = static_cast<char>(read(context, static_cast<uint16_t>(offset)));
    out[n] = ch;
    if (ch == '\0') return 1;
  }
  if (size > 0) out[0] = '\0';
  return 0;
}

// Offset of the string after the one at `offset`, or `limit` when none.
uint32_t next_string(ByteReader read, const void *context, uint16_t limit, uint32_t offset) {
  while (offset < limit && read(context, static_cast<uint16_t>(offset)) != 0) ++offset;
  return offset < limit ? offset + 1 : limit;
}

}  // namespace

void command_tail(ByteReader read, const void *context, char *line) {
  int length = read(context, 0x80);
  if (length > kTailMax) length = kTailMax;
  int n = 0;
  for (; n < length; ++n) {
    char ch = static_cast<char>(read(context, static_cast<uint16_t>(0x81 + n)));
    if (ch == '\r' || ch == '\0') break;
    line[n] = ch;
  }
  line[n] = '\0';
}

int env_value(ByteReader read, const void *context, uint16_t limit, const char *name, char *out, int size) {
  for (uint32_t at = 0; at < limit && read(context, static_cast<uint16_t>(at)) != 0;
       at = next_string(read, context, limit, at)) {
    uint32_t p = at;
    const char *n = name;
    while (*n && p < limit && read(context, static_cast<uint16_t>(p)) == static_cast<uint8_t>(*n)) ++p, ++n;
    if (*n == '\0' && p < limit && read(context, static_cast<uint16_t>(p)) == '=')
      return copy_string(read, context, limit, p + 1, out, size);
  }
  return 0;
}

int env_program_path(ByteReader read, const void *context, uint16_t limit, char *out, int size) {
  uint32_t at = 0;
  while (at < limit && read(context, static_cast<uint16_t>(at)) != 0) at = next_string(read, context, limit, at);
  // The empty string, then the count of strings that follow.
  if (at + 3 > limit) return 0;
  uint16_t count = static_cast<uint16_t>(read(context, static_cast<uint16_t>(at + 1)) |
                                         read(context, static_cast<uint16_t>(at + 2)) << 8);
  if (count < 1) return 0;
  return copy_string(read, context, limit, at + 3, out, size) && out[0] != '\0';
}

}  // namespace msdos
