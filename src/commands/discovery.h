// The search for ATAPI drives at the four IDE positions.
#pragma once
#include <stdint.h>

struct Drives {
  uint8_t drive_num;
  char model_name[30];
  char firmware_version[12];
};

struct port_search {
  uint16_t ps_port;
  uint16_t ms_port;
};

extern Drives found_drive[4];
extern const port_search search_var[4];
extern const char *const api_cdrom_label;
extern char model_name[30];
extern char firmware_version[12];

int16_t find_drives(void);
// Whether an ATAPI device answers at this position (0-3), which it leaves
// selected, its interrupt taken over. The IDE probe is a device reset and
// the signature it leaves; a pass-through target asks its own list.
int16_t probe_position(uint16_t drive_num);
int16_t is_atapi_cdrom_drive(void);
uint8_t CheckID(void);
