#include "platform/host/renderer.h"

#include <array>

#include "platform/screen/glyphs.h"

namespace host {

namespace {

struct Glyphs {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<uint8_t, 256> length{};

  Glyphs() {
    for (int code = 0; code < 256; ++code)
      length[code] = static_cast<uint8_t>(screen::glyph_utf8(static_cast<uint8_t>(code), bytes[code].data()));
  }
};

const Glyphs &glyphs() {
  static const Glyphs table;
  return table;
}

}  // namespace

std::string_view glyph(uint8_t ch) {
  const auto &g = glyphs();
  return {g.bytes[ch].data(), g.length[ch]};
}

}  // namespace host
