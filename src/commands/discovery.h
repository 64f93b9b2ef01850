// The search for ATAPI drives at the four IDE positions.
#pragma once
#include <stdint.h>

#include "engine/engine.h"

struct Drives {
  uint8_t drive_num;
  char model_name[30];
  char firmware_version[12];
};

extern Drives found_drive[4];
extern const char *const api_cdrom_label;
extern char model_name[30];
extern char firmware_version[12];

// The number of drives found (found_drive), each position probed once.
int16_t find_drives(void);
// 1 when the selected position answers INQUIRY (the answer in receive_mem).
int16_t is_atapi_cdrom_drive(void);
// 1 when the INQUIRY answer's identification is the upgradable family's.
uint8_t CheckID(void);
