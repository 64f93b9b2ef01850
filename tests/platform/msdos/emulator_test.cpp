// The BIOS segment as DOSBox, DOSBox-X and a real PC's BIOS fill it: only
// the emulators' let the rehearsal switch count.
#include "platform/msdos/emulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

uint8_t read_segment(const void *context, uint16_t offset) {
  return static_cast<uint8_t>((*static_cast<const std::string *>(context))[offset]);
}

TEST(BiosName, OnlyDosBoxAndDosBoxXAreEmulators) {
  struct Row {
    const char *text;
    uint16_t at;
    int emulator;
  } rows[] = {
      {"IBM COMPATIBLE 486 BIOS COPYRIGHT The DOSBox Team.", 0xE061, 1},
      {"IBM COMPATIBLE BIOS for DOSBox-X", 0xE061, 1},
      {"DOSBox", 0x10000 - 6, 1},  // the segment's last bytes
      {"Award Modular BIOS v4.51PG, An Energy Star Ally", 0xE061, 0},
      {"DOSBo", 0x10000 - 5, 0},
      {"", 0, 0},
  };
  for (const Row &r : rows) {
    std::string segment(0x10000, '\xFF');
    segment.replace(r.at, std::string(r.text).size(), r.text);
    segment.resize(0x10000);
    EXPECT_EQ(msdos::bios_names_an_emulator(read_segment, &segment), r.emulator) << r.text;
  }
}

}  // namespace
