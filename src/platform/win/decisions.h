// What the Windows program decides from what Windows answers: which letters
// stand at the four positions, what one pass-through call's answer means,
// whether the adapter can take a bank, and what a refused open or lock says.
// No Windows header: the host's tests take these too.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace win {

// The Windows error codes these decisions look at (winerror.h).
constexpr unsigned long kErrorInvalidFunction = 1;
constexpr unsigned long kErrorFileNotFound = 2;
constexpr unsigned long kErrorPathNotFound = 3;
constexpr unsigned long kErrorAccessDenied = 5;
constexpr unsigned long kErrorNotReady = 21;
constexpr unsigned long kErrorSharingViolation = 32;
constexpr unsigned long kErrorNotSupported = 50;
constexpr unsigned long kErrorInvalidParameter = 87;
constexpr unsigned long kErrorUnrecognizedVolume = 1005;
constexpr unsigned long kErrorNoMediaInDrive = 1112;

// The first four letters of `drives` (GetLogicalDrives' mask, bit 0 = A:)
// that `is_cd` takes, in letter order.
std::vector<char> first_cd_letters(uint32_t drives, const std::function<bool(char letter)> &is_cd);

// The letters of a comma-separated list ("E:,F:"), each checked by `is_cd`;
// nullopt and `error` for a list it refuses.
std::optional<std::vector<char>> named_letters(const std::string &list, const std::function<bool(char letter)> &is_cd,
                                               std::string &error);

// Whether the PC's maker, as Windows read it from the firmware's tables
// (HKLM\HARDWARE\DESCRIPTION\System\BIOS, SystemManufacturer), is an
// emulator's: QEMU (also under KVM) or Bochs.
bool emulator_maker(const std::string &manufacturer);

// What one IOCTL_SCSI_PASS_THROUGH_DIRECT call gave back.
struct PassAnswer {
  bool call_ok = false;  // DeviceIoControl succeeded
  uint8_t scsi_status = 0;
  uint8_t direction = 0;  // 0 none, 1 from the drive, 2 to the drive
  uint32_t asked = 0;     // bytes the call was given
  uint32_t moved = 0;     // DataTransferLength after it
  const uint8_t *sense = nullptr;
  unsigned sense_length = 0;  // SenseInfoLength after it
};

struct Outcome {
  bool good = false;
  uint8_t error = 0;  // the ATAPI error register, for a failed command
};

// Good only when the call succeeded, the status is GOOD and, for data to the
// drive, every byte went out (data from the drive may be shorter than asked:
// the answer's own lengths tell). A host adapter's status is not looked at
// (Wine does not report it).
Outcome outcome_of(const PassAnswer &answer);

// The adapter's answer to IOCTL_STORAGE_QUERY_PROPERTY (StorageAdapterProperty).
struct AdapterLimits {
  bool answered = false;
  uint32_t max_transfer = 0;    // MaximumTransferLength
  uint32_t alignment_mask = 0;  // AlignmentMask
};

// The buffers' alignment: one page, from VirtualAlloc.
constexpr uint32_t kBufferAlignment = 4096;

// Empty when a bank can go out in one command; else why not and what to do,
// to follow the drive's letter. An adapter that does not answer is taken.
std::string adapter_refusal(const AdapterLimits &limits);

// Why a read-write open of the drive failed, and what to do.
std::string open_refusal(unsigned long error);

// What IOCTL_CDROM_EXCLUSIVE_ACCESS's lock answered.
enum class Hold {
  alone,        // the drive is this program's alone
  volume_only,  // the call is not supported here (XP, Wine): the volume lock alone
  other,        // another program holds the drive
  failed,
};
Hold hold_of(bool ok, unsigned long error);

// Why the drive turned this program away (the lock call, or a command
// answered with access denied): held alone by another program, named as it
// named itself when `held` (the lock's state; its printable characters
// only, cut to fit a line), else a user without rights.
std::string held_refusal(bool held, const std::string &caller);

// Whether a failed volume call (FSCTL_LOCK_VOLUME, FSCTL_DISMOUNT_VOLUME)
// means only that no disc's file system is there to hold (no disc, a blank
// or unknown one) or that the call is not supported (Wine's dismount).
bool no_volume(unsigned long error);

}  // namespace win
