// What the image tool knows about firmware files: the identity record, the
// trailer with its self-covering checksum, deterministic filler, and the
// layout of a default image appended to a program.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/identity_record.h"

namespace imagetool {

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t kImageSize = 262144;
inline constexpr uint32_t kWindow = 40960;  // the locator's window, and a bank
inline constexpr uint32_t kBankSize = 40960;
inline constexpr uint32_t kLastBankSize = 16384;
inline constexpr int kBanks = 7;
inline constexpr uint32_t kHeaderSize = 30;
inline constexpr uint32_t kLabelLength = 18;
inline constexpr uint32_t kLabelAndZero = kLabelLength + 1;
inline constexpr uint32_t kTrailerSize = 9;
inline constexpr uint32_t kAgidLength = 5;

// The identity record the simulated drive reads (the test mark).
inline constexpr uint32_t kIdentityOffset = common::kIdentityOffset;
inline constexpr std::string_view kIdentityMagic{common::kIdentityMagic, common::kIdentityMagicLength};
inline constexpr uint32_t kRoleOffset = kIdentityOffset + 8;
inline constexpr uint32_t kRevisionOffset = kRoleOffset + 1;
inline constexpr uint32_t kRevisionLength = 4;
inline constexpr uint32_t kReservedOffset = kRevisionOffset + kRevisionLength;
inline constexpr uint32_t kReservedLength = 3;

constexpr uint32_t bank_size(int bank) { return bank == kBanks - 1 ? kLastBankSize : kBankSize; }
constexpr uint32_t bank_offset(int bank) { return kBankSize * static_cast<uint32_t>(bank); }

// The 16-bit byte sum, as the system keeps its running checksum.
uint16_t byte_sum(const uint8_t *bytes, size_t count, uint16_t start = 0);

// Four upper-case hexadecimal digits.
std::string hex4(uint16_t value);
// Four characters each 0-9, A-F or a-f.
bool is_hex4(std::string_view text);
// The value the system takes from four trailer digits (any characters).
uint16_t system_hex_value(const char *digits);

// Pseudo-random bytes, the same for the same seed.
Bytes filler(uint64_t seed, size_t count);

struct Identity {
  char role = 0;         // 'S' service firmware, 'N' normal firmware
  std::string revision;  // four characters
};

// Writes the identity record into the image (reserved bytes zero).
void write_identity(Bytes &image, char role, std::string_view revision);
// The identity record at bank 0's offset 32, if the bytes hold one.
std::optional<Identity> read_identity(const uint8_t *bank0, size_t count);

// Writes the trailer (checksum digits and applicability id) into bytes 0-8.
// Without `forced`, the reserved bytes of the identity record are chosen so
// that the digits are the sum of all 262144 bytes, themselves included;
// with it, `forced` is written as it stands (an image meant to fail).
// Returns false when no such choice exists (it always does, see the source).
bool seal_image(Bytes &image, std::string_view agid, std::optional<uint16_t> forced = std::nullopt);

// Turns a sealed image into one that fits every drive: the applicability id
// begins with four blanks. Only the trailer changes, so the firmware is the
// same byte for byte: the digits are made to count themselves through the
// id's fifth character, which no drive test reads (kept when it can be, else
// the lowest printable one that works). Returns false when none works.
bool seal_for_every_drive(Bytes &image);

// A default image appended to a program: the trailer, then seven headers
// each followed by its bank, packed, so each next header is 40990 on.
struct Layout {
  uint64_t padding = 0;  // zero bytes between the program and the trailer
  uint64_t trailer = 0;
  std::array<uint64_t, kBanks> headers{};
  uint64_t end = 0;  // size of the finished file
};
// Pads only when the packed headers would not each lie, label and zero byte
// included, in a window of their own. `padding` forces a padding instead.
Layout plan_layout(uint64_t program_size, std::optional<uint64_t> padding = std::nullopt);

// Every offset below `limit` where the label and a zero byte stand.
std::vector<uint64_t> find_labels(const uint8_t *bytes, size_t count, uint64_t limit);

// The locator's three conditions for headers at `headers` in the finished
// file: each header in a window of its own in bank order, its label and
// zero byte inside that window, and no other label and zero byte ahead of
// the seventh header. Returns one line per condition that does not hold.
std::vector<std::string> check_layout(const uint8_t *file, size_t count, const std::array<uint64_t, kBanks> &headers);

}  // namespace imagetool
