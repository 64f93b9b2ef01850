// How a cell looks outside the PC: the glyph of a character code as DOS
// shows it (code page 437) in UTF-8, and the SGR colour of an attribute.
#pragma once
#include <stdint.h>

namespace screen {

// Writes the glyph's 1 to 3 bytes at `out` and returns their number. NUL
// shows as a blank; no code gives a control character, so nothing the
// program prints can reach a terminal as an escape sequence.
int glyph_utf8(uint8_t ch, char *out);

// The SGR parameter of a text attribute's foreground, in DOS colour order.
int sgr_colour(uint8_t attr);
inline bool blinks(uint8_t attr) { return (attr & 0x80) != 0; }

}  // namespace screen
