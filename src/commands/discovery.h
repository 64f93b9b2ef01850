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
int16_t is_atapi_cdrom_drive(void);
uint8_t CheckID(void);
