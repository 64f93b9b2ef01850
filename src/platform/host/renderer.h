// What the screen's renderers share: the interface the console drives, the
// DOS glyphs of the character codes, and the SGR sequence of an attribute.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/screen.h"

namespace host {

class Renderer : public ScreenObserver {
 public:
  // After every console call: the output so far reaches its stream.
  virtual void sync() {}
  // Standard input is about to be read.
  virtual void before_input() {}
  // The console is about to put a line that the user's terminal has echoed
  // already, its line end included, onto the screen (and stopped doing so).
  virtual void begin_echo() {}
  virtual void end_echo() {}
  // A line for the operator beside the screen: a terminal shows it below the
  // rows drawn so far and the screen again below it; a transcript leaves it
  // out (false), so the caller puts it elsewhere.
  virtual bool aside(const std::string & /*line*/) { return false; }
  // The program has ended: the last rows are written out.
  virtual void finish() = 0;
};

// The glyph of a character code as DOS shows it (code page 437), in UTF-8.
// NUL shows as a blank; no code gives a control character, so nothing the
// program prints can reach the user's terminal as an escape sequence.
std::string_view glyph(uint8_t ch);

inline bool blinks(uint8_t attr) { return (attr & 0x80) != 0; }

}  // namespace host
