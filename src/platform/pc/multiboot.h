// The multiboot (version 1) hand-over: what the boot loader passes in EBX.
#pragma once
#include <stdint.h>

namespace pc {

constexpr uint32_t MULTIBOOT_LOADER_MAGIC = 0x2BADB002;

constexpr uint32_t MULTIBOOT_INFO_CMDLINE = 1u << 2;
constexpr uint32_t MULTIBOOT_INFO_MODS = 1u << 3;
constexpr uint32_t MULTIBOOT_INFO_LOADER_NAME = 1u << 9;

struct MultibootModule {
  uint32_t mod_start;
  uint32_t mod_end;
  uint32_t string;
  uint32_t reserved;
};

struct MultibootInfo {
  uint32_t flags;
  uint32_t mem_lower;
  uint32_t mem_upper;
  uint32_t boot_device;
  uint32_t cmdline;
  uint32_t mods_count;
  uint32_t mods_addr;
  uint32_t syms[4];
  uint32_t mmap_length;
  uint32_t mmap_addr;
  uint32_t drives_length;
  uint32_t drives_addr;
  uint32_t config_table;
  uint32_t boot_loader_name;
};

// Physical addresses are the program's own: no paging, flat segments.
template <typename T>
T *physical(uint32_t address) {
  return reinterpret_cast<T *>(static_cast<uintptr_t>(address));
}

}  // namespace pc
