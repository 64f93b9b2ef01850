#include "platform/rehearsal/test_firmware.h"

#include <string.h>

#include "platform/common/identity_record.h"
#include "platform/dos.h"

namespace rehearsal {

namespace {

const char *own_file = nullptr;
bool allowed = false;
bool switch_not_taken = false;  // set on a PC that is no emulator

// An appended default image ends the file: a trailer, then each bank behind
// a 30-byte header, packed, the last bank 16384 bytes. Bank 0 starts this
// far before the end.
constexpr uint32_t kBank0FromEnd = 6 * (30 + 40960) + 16384;

// The test mark: the identity record's magic.
bool marked_at(int handle, uint32_t offset) {
  char bytes[common::kIdentityMagicLength];
  dos_seek(handle, offset);
  int32_t got = dos_read(handle, bytes, sizeof bytes);
  dos_seek(handle, 0);
  return got > 0 && common::is_identity_magic(bytes, static_cast<size_t>(got));
}

}  // namespace

void set_program(const char *own_path, bool rehearsal_switch) {
  own_file = own_path;
  allowed = rehearsal_switch && running_on_emulator();
  switch_not_taken = rehearsal_switch && !allowed;
}

int admit_file(const char *path, int handle) {
  if (allowed) return 1;
  bool own = own_file && strcmp(path, own_file) == 0;
  uint32_t at = common::kIdentityOffset;
  if (own) {
    uint32_t length = dos_filelength(handle);
    if (length < kBank0FromEnd) return 1;  // no default image in it
    at += length - kBank0FromEnd;
  }
  if (!marked_at(handle, at)) return 1;
  dos_printf("%s: test firmware for rehearsals. Real firmware: the drive's vendor.\n", own ? "Default image" : path);
  if (switch_not_taken) dos_printf("The rehearsal switch is set, but this PC is not an emulator.\n");
  return 0;
}

}  // namespace rehearsal
