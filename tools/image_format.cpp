#include "image_format.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "image/image.h"

namespace imagetool {

static_assert(kImageSize == IMAGE_SIZE && kBankSize == BANK_SIZE && kLastBankSize == LAST_BANK_SIZE);
static_assert(kHeaderSize == HEADER_SIZE && kLabelLength == LABEL_LENGTH && kTrailerSize == TRAILER_SIZE);

uint16_t byte_sum(const uint8_t *bytes, size_t count, uint16_t start) {
  uint32_t sum = start;
  for (size_t i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<uint16_t>(sum);
}

std::string hex4(uint16_t value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) text[i] = digits[value & 0xF];
  return text;
}

bool is_hex4(std::string_view text) {
  return text.size() == 4 &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

uint16_t system_hex_value(const char *digits) {
  uint16_t value = 0;
  for (int i = 0; i < 4; ++i) {
    auto c = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(digits[i])));
    auto digit = static_cast<uint8_t>(c < 0x40 ? c - 0x30 : c - 0x37);
    value = static_cast<uint16_t>(value * 16 + digit);
  }
  return value;
}

Bytes filler(uint64_t seed, size_t count) {
  // splitmix64: small, fast and the same everywhere.
  Bytes bytes(count);
  uint64_t state = seed;
  for (size_t i = 0; i < count; i += 8) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    for (size_t j = 0; j < 8 && i + j < count; ++j) bytes[i + j] = static_cast<uint8_t>(z >> (8 * j));
  }
  return bytes;
}

void write_identity(Bytes &image, char role, std::string_view revision) {
  std::memcpy(&image[kIdentityOffset], kIdentityMagic.data(), kIdentityMagic.size());
  image[kRoleOffset] = static_cast<uint8_t>(role);
  for (uint32_t i = 0; i < kRevisionLength; ++i)
    image[kRevisionOffset + i] = static_cast<uint8_t>(i < revision.size() ? revision[i] : ' ');
  std::memset(&image[kReservedOffset], 0, kReservedLength);
}

std::optional<Identity> read_identity(const uint8_t *bank0, size_t count) {
  if (count < kReservedOffset + kReservedLength) return std::nullopt;
  if (std::memcmp(bank0 + kIdentityOffset, kIdentityMagic.data(), kIdentityMagic.size()) != 0) return std::nullopt;
  Identity id;
  id.role = static_cast<char>(bank0[kRoleOffset]);
  id.revision.assign(reinterpret_cast<const char *>(bank0 + kRevisionOffset), kRevisionLength);
  return id;
}

static uint32_t digit_sum(const std::string &digits) {
  uint32_t sum = 0;
  for (char c : digits) sum += static_cast<uint8_t>(c);
  return sum;
}

bool seal_image(Bytes &image, std::string_view agid, std::optional<uint16_t> forced) {
  for (uint32_t i = 0; i < kAgidLength; ++i) image[4 + i] = static_cast<uint8_t>(agid[i]);
  std::memset(&image[kReservedOffset], 0, kReservedLength);
  if (forced) {
    std::memcpy(&image[0], hex4(*forced).data(), 4);
    return true;
  }

  // The digits count in the sum they state. With R the sum of every other
  // byte, X is a fixed point when R + sum(digits(X)) = X (mod 65536). The
  // digits add 192 to 280, so X - sum(digits(X)) misses residues in short
  // gaps (under 90 wide); the three reserved bytes add 0 to 765 to R, enough
  // to land on one for any R. Take the smallest addition, then the smallest X.
  const uint16_t rest = byte_sum(image.data() + 4, image.size() - 4);
  std::optional<uint32_t> best_x;
  uint32_t best_need = 0;
  for (uint32_t x = 0; x <= 0xFFFF; ++x) {
    uint32_t need = (x - digit_sum(hex4(static_cast<uint16_t>(x))) - rest) & 0xFFFF;
    if (need <= 3 * 255 && (!best_x || need < best_need)) {
      best_x = x;
      best_need = need;
      if (need == 0) break;
    }
  }
  if (!best_x) return false;
  for (uint32_t i = 0; i < kReservedLength; ++i) {
    uint32_t part = std::min<uint32_t>(best_need, 255);
    image[kReservedOffset + i] = static_cast<uint8_t>(part);
    best_need -= part;
  }
  std::memcpy(&image[0], hex4(static_cast<uint16_t>(*best_x)).data(), 4);
  return byte_sum(image.data(), image.size()) == *best_x;
}

bool seal_for_every_drive(Bytes &image) {
  std::memset(&image[4], ' ', 4);
  // With R the sum of the bytes after the trailer and the four blanks, the
  // digits of X count themselves when X - sum(digits(X)) - R is the fifth
  // character. Those differences never miss more than 74 residues in a row
  // (a carry in the digits), so one of the 95 printable characters lands.
  const uint16_t rest =
      byte_sum(image.data() + 4, 4, byte_sum(image.data() + kTrailerSize, image.size() - kTrailerSize));
  const uint8_t kept = image[8];
  std::optional<uint32_t> best_x;
  uint8_t best_c = 0;
  for (uint32_t x = 0; x <= 0xFFFF; ++x) {
    uint32_t c = (x - digit_sum(hex4(static_cast<uint16_t>(x))) - rest) & 0xFFFF;
    if (c < 0x20 || c > 0x7E) continue;
    if (!best_x || c == kept || (best_c != kept && c < best_c)) {
      best_x = x;
      best_c = static_cast<uint8_t>(c);
      if (c == kept) break;
    }
  }
  if (!best_x) return false;
  image[8] = best_c;
  std::memcpy(&image[0], hex4(static_cast<uint16_t>(*best_x)).data(), 4);
  return byte_sum(image.data(), image.size()) == *best_x;
}

Layout plan_layout(uint64_t program_size, std::optional<uint64_t> padding) {
  Layout layout;
  if (padding) {
    layout.padding = *padding;
  } else {
    // Packed, header k lies (k - 1) * 30 further into each next window, so
    // the first one must leave room for six of those and a label and zero.
    uint64_t first = program_size + kTrailerSize;
    uint64_t in_window = first % kWindow;
    if (in_window > kWindow - kLabelAndZero - (kBanks - 1) * kHeaderSize)
      layout.padding = kWindow - in_window;  // the first header starts the next window
  }
  layout.trailer = program_size + layout.padding;
  uint64_t at = layout.trailer + kTrailerSize;
  for (int k = 0; k < kBanks; ++k) {
    layout.headers[k] = at;
    at += kHeaderSize + bank_size(k);
  }
  layout.end = at;
  return layout;
}

static bool label_at(const uint8_t *bytes, size_t count, uint64_t at) {
  return at + kLabelAndZero <= count && std::memcmp(bytes + at, upgrade_label, kLabelLength) == 0 &&
         bytes[at + kLabelLength] == 0;
}

std::vector<uint64_t> find_labels(const uint8_t *bytes, size_t count, uint64_t limit) {
  std::vector<uint64_t> found;
  const uint64_t end = std::min<uint64_t>(limit, count);
  for (uint64_t at = 0; at < end; ++at) {
    const void *hit = std::memchr(bytes + at, upgrade_label[0], end - at);
    if (!hit) break;
    at = static_cast<uint64_t>(static_cast<const uint8_t *>(hit) - bytes);
    if (label_at(bytes, count, at)) found.push_back(at);
  }
  return found;
}

std::vector<std::string> check_layout(const uint8_t *file, size_t count, const std::array<uint64_t, kBanks> &headers) {
  std::vector<std::string> problems;
  auto window = [](uint64_t at) { return at / kWindow; };
  for (int k = 0; k < kBanks; ++k) {
    const std::string name = "header " + std::to_string(k + 1) + " at " + std::to_string(headers[k]);
    if (!label_at(file, count, headers[k])) problems.push_back(name + " does not hold the label and a zero byte");
    if (k > 0 && window(headers[k]) <= window(headers[k - 1]))
      problems.push_back(name + " is not in a window after header " + std::to_string(k) + "'s (window " +
                         std::to_string(window(headers[k])) + ")");
    if (headers[k] % kWindow + kLabelAndZero > kWindow)
      problems.push_back(name + ": its label and zero byte run past the end of window " +
                         std::to_string(window(headers[k])));
  }
  for (uint64_t at : find_labels(file, count, headers[kBanks - 1])) {
    if (std::find(headers.begin(), headers.end(), at) == headers.end())
      problems.push_back("a label and zero byte at " + std::to_string(at) + ", ahead of the seventh header");
  }
  return problems;
}

}  // namespace imagetool
