// Files are the multiboot modules, read-only, found by name (see
// x86::find_module). The program's own file is the module loaded from the
// kernel's own path.
#include <stdint.h>
#include <string.h>

#include "platform/dos.h"
#include "platform/pc/multiboot.h"
#include "platform/pc/pc.h"
#include "platform/rehearsal/test_firmware.h"
#include "platform/x86/cmdline.h"

namespace {

constexpr int kMaxModules = 16;
constexpr int kMaxOpen = 8;
constexpr int kFirstHandle = 5;  // after DOS's five standard handles

struct Module {
  const uint8_t *data;
  uint32_t size;
};

// Entry i here and in module_names describes the same module. The data stays where the loader put
// it; only its address is kept.
Module modules[kMaxModules];
const char *module_names[kMaxModules];
int module_count = 0;

struct OpenFile {
  int module;  // -1: free
  uint32_t position;
};

OpenFile open_files[kMaxOpen];

// Handles 5 to 12 map to slots 0 to 7. A handle outside that range, or one whose slot is free,
// gives null.
OpenFile *file_of(int handle) {
  int i = handle - kFirstHandle;
  if (i < 0 || i >= kMaxOpen || open_files[i].module < 0) return nullptr;
  return &open_files[i];
}

}  // namespace

namespace pc {

void files_init(const MultibootInfo *info) {
  // Zeroed slots would count as open on module 0, so they are marked free even when there are no
  // modules.
  for (auto &f : open_files) f.module = -1;
  module_count = 0;
  if (!info || !(info->flags & MULTIBOOT_INFO_MODS)) return;
  const auto *mods = physical<const MultibootModule>(info->mods_addr);
  for (uint32_t i = 0; i < info->mods_count && module_count < kMaxModules; ++i) {
    const MultibootModule &m = mods[i];
    // Otherwise the unsigned size below would wrap to nearly 4 GiB.
    if (m.mod_end < m.mod_start) continue;
    modules[module_count] = {physical<const uint8_t>(m.mod_start), m.mod_end - m.mod_start};
    module_names[module_count] = m.string ? physical<const char>(m.string) : "";
    ++module_count;
  }
}

}  // namespace pc

int dos_open(const char *path, int *handle) {
  if (!path || !handle) return 0;
  int m = x86::find_module(module_names, module_count, path);
  if (m < 0) return 0;
  for (int i = 0; i < kMaxOpen; ++i)
    if (open_files[i].module < 0) {
      open_files[i] = {m, 0};
      *handle = kFirstHandle + i;
      // The check is given the handle, so the slot is filled first. A refusal ends the run, since
      // finish does not return.
      if (!rehearsal::admit_file(path, *handle)) {
        pc::leave_as_found();
        pc::finish(1);
      }
      return 1;
    }
  return 0;  // too many open files, as DOS would say
}

int32_t dos_read(int handle, void *buffer, uint16_t count) {
  OpenFile *f = file_of(handle);
  if (!f || !buffer) return -1;
  const Module &m = modules[f->module];
  // Also catches a seek past the end, which would make the subtraction below wrap.
  if (f->position >= m.size) return 0;
  uint32_t n = m.size - f->position;
  // With 1000 bytes, position 900 and count 512, n is 100; the next read returns 0.
  if (n > count) n = count;
  memcpy(buffer, m.data + f->position, n);
  f->position += n;
  return static_cast<int32_t>(n);
}

void dos_seek(int handle, uint32_t offset) {
  // The offset is not checked here; dos_read deals with one beyond the end.
  if (OpenFile *f = file_of(handle)) f->position = offset;
}

uint32_t dos_filelength(int handle) {
  OpenFile *f = file_of(handle);
  return f ? modules[f->module].size : 0;
}

void dos_close(int handle) {
  if (OpenFile *f = file_of(handle)) f->module = -1;
}
