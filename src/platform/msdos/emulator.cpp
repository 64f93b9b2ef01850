#include "platform/msdos/emulator.h"

namespace msdos {

int bios_names_an_emulator(ByteReader read, const void *context) {
  static const char name[] = "DOSBox";
  constexpr uint32_t length = sizeof name - 1;
  for (uint32_t at = 0; at + length <= 0x10000; ++at) {
    uint32_t i = 0;
    while (i < length && read(context, static_cast<uint16_t>(at + i)) == static_cast<uint8_t>(name[i])) ++i;
    if (i == length) return 1;
  }
  return 0;
}

}  // namespace msdos
