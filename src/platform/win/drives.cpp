#include "platform/win/drives.h"

// windows.h first: the others need its types.
// clang-format off
#include <windows.h>
#include <winioctl.h>
#include <ntddscsi.h>
// clang-format on

#include <chrono>
#include <cstddef>
#include <cstring>

#include "platform/common/pass_through.h"
#include "platform/passthrough.h"
#include "platform/win/decisions.h"
#include "platform/win/interruption.h"

// Not in mingw-w64's headers (ntddcdrm.h of the Windows SDK).
#ifndef IOCTL_CDROM_EXCLUSIVE_ACCESS
#define IOCTL_CDROM_EXCLUSIVE_ACCESS \
  CTL_CODE(FILE_DEVICE_CD_ROM, 0x0017, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#endif

namespace win {

namespace {

Drives *g_drives = nullptr;

enum ExclusiveRequest : ULONG { kQueryState = 0, kLockDevice = 1, kUnlockDevice = 2 };
constexpr ULONG kNoMediaNotifications = 0x2;  // CDROM_NO_MEDIA_NOTIFICATIONS
constexpr size_t kCallerLength = 64;          // CDROM_EXCLUSIVE_CALLER_LENGTH

struct ExclusiveLock {
  ULONG request;
  ULONG flags;
  UCHAR caller[kCallerLength];
};

constexpr unsigned kSenseBytes = 32;

struct PassThrough {
  SCSI_PASS_THROUGH_DIRECT spt;
  UCHAR sense[kSenseBytes];
};

int64_t wall_ns() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

HANDLE handle_of(void *h) { return static_cast<HANDLE>(h); }

bool control(HANDLE h, DWORD code, void *in, DWORD in_size, void *out, DWORD out_size) {
  DWORD got = 0;
  return DeviceIoControl(h, code, in, in_size, out, out_size, &got, nullptr) != 0;
}

}  // namespace

Drives::Drives(std::vector<char> letters, Say say, Say note, Spent spent)
    : letters_(std::move(letters)), say_(std::move(say)), note_(std::move(note)), spent_(std::move(spent)) {
  if (letters_.size() > handles_.size()) letters_.resize(handles_.size());
  handles_.fill(INVALID_HANDLE_VALUE);
  buffer_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, common::kBankBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

Drives::~Drives() {
  release();
  if (buffer_) VirtualFree(buffer_, 0, MEM_RELEASE);
}

bool Drives::present(int position) const { return position >= 0 && static_cast<size_t>(position) < letters_.size(); }

void Drives::refuse(int position, const std::string &why) const {
  say_(std::string(1, letter(position)) + ": " + why + ".");
}

// Read-write (the pass-through of commands that change the drive needs it),
// shared until the upgrade holds it.
bool Drives::open(int position) {
  char path[] = "\\\\.\\X:";
  path[4] = letter(position);
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    refuse(position, open_refusal(GetLastError()));
    return false;
  }
  handles_[static_cast<size_t>(position)] = h;
  return true;
}

// A disc's file system, if one is mounted, is locked and taken down, so
// nothing reads the drive while its firmware changes. Without a disc there
// is no volume to hold.
bool Drives::hold_volume(int position) {
  HANDLE h = handle_of(handles_[static_cast<size_t>(position)]);
  if (!control(h, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0)) {
    DWORD error = GetLastError();
    if (no_volume(error)) return true;
    if (error == kErrorAccessDenied || error == kErrorSharingViolation) {
      refuse(position, "has a disc with files open: close the programs that use it");
      return false;
    }
    refuse(position, "cannot be locked (Windows error " + std::to_string(error) + ")");
    return false;
  }
  volume_locked_[static_cast<size_t>(position)] = true;
  if (!control(h, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0)) {
    DWORD error = GetLastError();
    if (no_volume(error)) return true;
    refuse(position, "has a disc Windows cannot let go (error " + std::to_string(error) + "): take the disc out");
    return false;
  }
  return true;
}

// The drive alone: the class driver turns every other program away and
// stops Windows' own media polling.
// Whether another program holds the drive alone, and the name it gave.
bool Drives::held_elsewhere(int position, std::string &caller) const {
  if (drive_locked_[static_cast<size_t>(position)]) return false;  // the lock is ours
  struct {
    BOOLEAN held;
    UCHAR caller[kCallerLength];
  } state{};
  ExclusiveLock query{};
  query.request = kQueryState;
  if (!control(handle_of(handles_[static_cast<size_t>(position)]), IOCTL_CDROM_EXCLUSIVE_ACCESS, &query,
               offsetof(ExclusiveLock, caller), &state, sizeof state) ||
      !state.held)
    return false;
  caller.assign(reinterpret_cast<const char *>(state.caller), sizeof state.caller);
  return true;
}

bool Drives::hold_drive(int position) {
  HANDLE h = handle_of(handles_[static_cast<size_t>(position)]);
  ExclusiveLock lock{};
  lock.request = kLockDevice;
  lock.flags = kNoMediaNotifications;
  std::memcpy(lock.caller, "cdrwflash", sizeof "cdrwflash");
  bool ok = control(h, IOCTL_CDROM_EXCLUSIVE_ACCESS, &lock, sizeof lock, nullptr, 0);
  DWORD error = ok ? 0 : GetLastError();
  switch (hold_of(ok, error)) {
    case Hold::alone: drive_locked_[static_cast<size_t>(position)] = true; return true;
    case Hold::volume_only:
      note_(std::string("cdrwflash: ") + letter(position) + ": this Windows cannot hold the drive alone" +
            (volume_locked_[static_cast<size_t>(position)] ? ", only its volume is locked" : "") +
            ": close burning software and media players and turn AutoPlay off until the upgrade ends.");
      return true;
    case Hold::other: {
      std::string caller;
      held_elsewhere(position, caller);
      refuse(position, held_refusal(true, caller));
      return false;
    }
    case Hold::failed: break;
  }
  refuse(position, "cannot be held alone (Windows error " + std::to_string(error) + ")");
  return false;
}

bool Drives::claim(int position) {
  if (!present(position)) return false;
  if (handles_[static_cast<size_t>(position)] == INVALID_HANDLE_VALUE && !open(position)) return false;
  HANDLE h = handle_of(handles_[static_cast<size_t>(position)]);

  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageAdapterProperty;
  query.QueryType = PropertyStandardQuery;
  STORAGE_ADAPTER_DESCRIPTOR adapter{};
  AdapterLimits limits;
  if (control(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &adapter, sizeof adapter) &&
      adapter.Size >= offsetof(STORAGE_ADAPTER_DESCRIPTOR, AlignmentMask) + sizeof adapter.AlignmentMask) {
    limits = {true, adapter.MaximumTransferLength, adapter.AlignmentMask};
  }
  if (std::string why = adapter_refusal(limits); !why.empty()) {
    refuse(position, why);
    return false;
  }
  if (!buffer_) {
    refuse(position, "cannot be given a buffer: the PC is short of memory");
    return false;
  }
  if (!hold_volume(position) || !hold_drive(position)) return false;
  if (!awake_) {
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    awake_ = true;
  }
  return true;
}

int Drives::command(int position, const uint8_t packet[12], uint8_t direction, uint8_t *buffer, uint32_t length,
                    uint8_t &error) {
  if (!present(position)) return 0;
  if (handles_[static_cast<size_t>(position)] == INVALID_HANDLE_VALUE && !open(position)) return -1;
  if (direction != 0 && (!buffer_ || length > common::kBankBytes)) {
    error = outcome_of(PassAnswer{}).error;
    return 0;
  }

  PassThrough p{};
  p.spt.Length = sizeof p.spt;
  p.spt.CdbLength = 12;
  p.spt.SenseInfoLength = kSenseBytes;
  p.spt.DataIn = direction == 1   ? SCSI_IOCTL_DATA_IN
                 : direction == 2 ? SCSI_IOCTL_DATA_OUT
                                  : SCSI_IOCTL_DATA_UNSPECIFIED;
  p.spt.DataTransferLength = direction == 0 ? 0 : length;
  p.spt.TimeOutValue = common::timeout_ms(packet, direction) / 1000;  // in seconds
  p.spt.DataBuffer = direction == 0 ? nullptr : buffer_;
  p.spt.SenseInfoOffset = offsetof(PassThrough, sense);
  std::memcpy(p.spt.Cdb, packet, 12);
  // The caller's buffer is not page-aligned: the data travels through ours.
  if (direction != 0) std::memcpy(buffer_, buffer, length);

  int64_t start = wall_ns();
  DWORD got = 0;
  BOOL ok = DeviceIoControl(handle_of(handles_[static_cast<size_t>(position)]), IOCTL_SCSI_PASS_THROUGH_DIRECT, &p,
                            sizeof p, &p, sizeof p, &got, nullptr);
  DWORD err = ok ? 0 : GetLastError();
  if (spent_) spent_(wall_ns() - start);
  if (!ok && err == kErrorAccessDenied) {
    // Another program's lock turns commands away as a missing right does.
    std::string caller;
    bool held = held_elsewhere(position, caller);
    refuse(position, held_refusal(held, caller));
    return -1;
  }
  PassAnswer answer;
  answer.call_ok = ok != 0;
  answer.scsi_status = p.spt.ScsiStatus;
  answer.direction = direction;
  answer.asked = direction == 0 ? 0 : length;
  answer.moved = p.spt.DataTransferLength;
  answer.sense = p.sense;
  answer.sense_length = p.spt.SenseInfoLength < kSenseBytes ? p.spt.SenseInfoLength : kSenseBytes;
  Outcome o = outcome_of(answer);
  if (direction == 1 && ok) std::memcpy(buffer, buffer_, length);
  if (o.good) return 1;
  error = o.error;
  return 0;
}

void Drives::release() {
  for (size_t i = 0; i < handles_.size(); ++i) {
    HANDLE h = handle_of(handles_[i]);
    if (h == INVALID_HANDLE_VALUE) continue;
    if (drive_locked_[i]) {
      ExclusiveLock unlock{};
      unlock.request = kUnlockDevice;
      control(h, IOCTL_CDROM_EXCLUSIVE_ACCESS, &unlock, sizeof unlock, nullptr, 0);
    }
    if (volume_locked_[i]) control(h, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0);
    CloseHandle(h);
    handles_[i] = INVALID_HANDLE_VALUE;
    drive_locked_[i] = volume_locked_[i] = false;
  }
  if (awake_) {
    SetThreadExecutionState(ES_CONTINUOUS);
    awake_ = false;
  }
}

void set_drives(Drives *drives) { g_drives = drives; }

}  // namespace win

// The platform's pass-through functions, on the drives of the start-up.
const char pass_port_ids[] = "port_id  => 0-3: the first to fourth CD/DVD drive, in drive letter order\n";

int pass_present(int position) { return win::g_drives && win::g_drives->present(position) ? 1 : 0; }

int pass_claim(int position) { return win::g_drives && win::g_drives->claim(position) ? 1 : 0; }

int pass_command(int position, const uint8_t packet[12], uint8_t direction, uint8_t *buffer, uint32_t length,
                 uint8_t *error) {
  if (!win::g_drives) return 0;
  win::before_command(packet);
  uint8_t e = 0;
  int r = win::g_drives->command(position, packet, direction, buffer, length, e);
  // A break before the first bank ends the run here, before a failure it
  // caused is reported.
  win::after_command();
  if (r == 0 && error) *error = e;
  return r;
}

void pass_release(void) {
  if (win::g_drives) win::g_drives->release();
}
