// The upgrade procedure's own rules that are easiest to see in a table: the
// decimal conversion of port_id and typed drive numbers, the conversion of
// the four checksum digits, and the applicability test.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include "image/image.h"
#include "upgrade/upgrade.h"

namespace {

TEST(DecimalValue, ConvertsLikeAtoiWithoutOverflow) {
  struct Case {
    const char *text;
    int32_t value;
  } cases[] = {
      {"0", 0},
      {"3", 3},
      {"  12", 12},
      {"\t 7", 7},
      {"+2", 2},
      {"-1", -1},
      {"2abc", 2},
      {"x", 0},
      {"", 0},
      {"-", 0},
      {"+-1", 0},
      {"1 2", 1},
      {"007", 7},
      {"256", 256},
      {"65536", 65536},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"99999999999999999999", INT32_MAX},
      {"-99999999999999999999", -INT32_MAX},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(decimal_value(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(ChecksumValue, HexDigitsAnyCaseAndTheRuleForOtherCharacters) {
  struct Case {
    const char *digits;
    uint16_t value;
  } cases[] = {
      {"0000", 0x0000},
      {"00FF", 0x00FF},
      {"00ff", 0x00FF},
      {"ABCD", 0xABCD},
      {"abcd", 0xABCD},
      {"aBcD", 0xABCD},
      {"FFFF", 0xFFFF},
      {"1234", 0x1234},
      // Not hexadecimal: the digit is what the same rule yields, mod 256.
      {"000G", 0x0010},  // 'G' - 0x37 = 16, carried into the next digit
      {"000:", 0x000A},  // ':' - 0x30 = 10
      {"    ", 0xFFF0},  // ' ' - 0x30 = 240 for every digit
      {"000g", 0x0010},  // upper case first
  };
  for (const auto &c : cases) {
    EXPECT_EQ(checksum_value(c.digits), c.value) << '"' << c.digits << '"';
  }
}

TEST(FirmwareFits, FirstSecondAndFourthEqualThirdNotBelow) {
  struct Case {
    const char *agid;      // five characters
    const char *revision;  // firmware_version as discovery stored it
    int fits;
  } cases[] = {
      {"1.50 ", "1.50  ", 1},
      {"1.50 ", "1.60  ", 1},  // the drive's third character above the image's
      {"1.50 ", "1.40  ", 0},  // below: refused
      {"1.50 ", "2.50  ", 0},
      {"1.50 ", "1,50  ", 0},
      {"1.50 ", "1.51  ", 0},
      {"1.50 ", "1.5", 0},     // fourth character missing
      {"1.50X", "1.50YZ", 1},  // the fifth character takes no part
      {"a.b0 ", "A.B0", 1},    // compared in upper case
      {"A.b0 ", "a.C0", 1},
      {"1.z0 ", "1.Z0", 1},
      {"1.00 ", "", 0},  // the port-known path reads no revision
      {"    x", "", 1},  // four blanks fit every drive
      {"    x", "9.99", 1},
      {"   x ", "1.00", 0},  // only three blanks
      // 8-bit codes compare as unsigned: 0xC1 is above 'A'.
      {"1.A0 ",
       "1.\xC1"
       "0",
       1},
      {"1.\xC1"
       "0 ",
       "1.A0", 0},
  };
  for (const auto &c : cases) {
    memcpy(AGID, c.agid, 5);
    AGID[5] = 0;
    char revision[12] = {};
    memcpy(revision, c.revision, strlen(c.revision));
    EXPECT_EQ(firmware_fits(revision), c.fits) << '"' << c.agid << "\" against \"" << c.revision << '"';
  }
}

}  // namespace
