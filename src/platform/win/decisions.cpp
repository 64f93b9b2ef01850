#include "platform/win/decisions.h"

#include <cctype>
#include <sstream>

#include "platform/common/pass_through.h"

namespace win {

std::vector<char> first_cd_letters(uint32_t drives, const std::function<bool(char letter)> &is_cd) {
  std::vector<char> letters;
  for (int i = 0; i < 26 && letters.size() < 4; ++i) {
    char letter = static_cast<char>('A' + i);
    if ((drives >> i & 1) && is_cd(letter)) letters.push_back(letter);
  }
  return letters;
}

std::optional<std::vector<char>> named_letters(const std::string &list, const std::function<bool(char letter)> &is_cd,
                                               std::string &error) {
  std::vector<char> letters;
  std::stringstream in(list);
  for (std::string name; std::getline(in, name, ',');) {
    if (name.empty()) {
      error = "CDRWFLASH_DEVICES: an empty name in \"" + list + "\"";
      return std::nullopt;
    }
    if (name.size() != 2 || name[1] != ':' || !std::isalpha(static_cast<unsigned char>(name[0]))) {
      error = "CDRWFLASH_DEVICES: \"" + name + "\" is not a drive letter such as E:";
      return std::nullopt;
    }
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (!is_cd(letter)) {
      error = std::string(1, letter) + ": is not a CD/DVD drive; it is left alone";
      return std::nullopt;
    }
    letters.push_back(letter);
  }
  if (letters.empty() || letters.size() > 4) {
    error = "CDRWFLASH_DEVICES names one to four drives, not " + std::to_string(letters.size());
    return std::nullopt;
  }
  return letters;
}

bool emulator_maker(const std::string &manufacturer) { return manufacturer == "QEMU" || manufacturer == "Bochs"; }

Outcome outcome_of(const PassAnswer &a) {
  common::SenseData none;
  if (!a.call_ok) return {false, common::error_register(none)};
  if (a.scsi_status == 0) {
    if (a.direction == 2 && a.moved < a.asked) return {false, common::error_register(none)};
    return {true, 0};
  }
  return {false, common::error_register(common::parse_sense(a.sense, a.sense_length))};
}

std::string adapter_refusal(const AdapterLimits &limits) {
  if (!limits.answered) return "";
  if (limits.max_transfer < common::kBankBytes)
    return "moves " + std::to_string(limits.max_transfer) + " bytes at most in one command, less than a bank: use " +
           "another port";
  if (limits.alignment_mask >= kBufferAlignment)
    return "needs buffers aligned to " + std::to_string(static_cast<unsigned long>(limits.alignment_mask) + 1) +
           " bytes: use another port";
  return "";
}

std::string open_refusal(unsigned long error) {
  switch (error) {
    case kErrorAccessDenied: return "cannot be opened read-write: run it from an Administrator command prompt";
    case kErrorSharingViolation: return "is in use by another program: close burning software and media players";
    case kErrorFileNotFound:
    case kErrorPathNotFound: return "is not there any more: connect the drive and run it again";
    default: return "cannot be opened (Windows error " + std::to_string(error) + ")";
  }
}

Hold hold_of(bool ok, unsigned long error) {
  if (ok) return Hold::alone;
  switch (error) {
    case kErrorInvalidFunction:
    case kErrorNotSupported:
    case kErrorInvalidParameter: return Hold::volume_only;
    case kErrorAccessDenied: return Hold::other;
    default: return Hold::failed;
  }
}

std::string held_refusal(bool held, const std::string &caller) {
  if (!held) return "refuses the command: run it from an Administrator command prompt";
  constexpr size_t kLongestName = 28;
  std::string name;
  for (char ch : caller) {
    if (ch == '\0' || name.size() == kLongestName) break;
    if (ch >= 0x20 && ch < 0x7F) name += ch;
  }
  return "is held by another program (" + (name.empty() ? std::string("burning software?") : name) +
         "): close it first";
}

bool no_volume(unsigned long error) {
  switch (error) {
    case kErrorInvalidFunction:
    case kErrorNotReady:
    case kErrorNotSupported:
    case kErrorInvalidParameter:
    case kErrorUnrecognizedVolume:
    case kErrorNoMediaInDrive: return true;
    default: return false;
  }
}

}  // namespace win
