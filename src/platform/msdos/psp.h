// What DOS hands a program: the command tail in its PSP and the
// environment block, read through a byte reader so that the same code reads
// far memory under DOS and plain arrays in the host's tests.
#pragma once
#include <stdint.h>

namespace msdos {

using ByteReader = uint8_t (*)(const void *context, uint16_t offset);

// The command tail as DOS keeps it at PSP:0080h: a length byte, then the
// text, ended by CR. Copies the text into `line` (128 bytes) as a C string;
// a length past the tail's 127 bytes is taken as 127, and a CR or NUL ends
// it early.
void command_tail(ByteReader read, const void *context, char *line);

// The environment block: NUL-ended NAME=value strings, an empty string
// last, then (DOS 3 and later) a word count and the program's full path.
// `limit` bounds every read. The value of `name` (an exact, case-sensitive
// match, as DOS's SET keeps it) into `out`: 1, or 0 when it is missing or
// does not fit in `size` bytes with its NUL.
int env_value(ByteReader read, const void *context, uint16_t limit, const char *name, char *out, int size);
// The program's full path into `out` likewise: 1, or 0.
int env_program_path(ByteReader read, const void *context, uint16_t limit, char *out, int size);

}  // namespace msdos
