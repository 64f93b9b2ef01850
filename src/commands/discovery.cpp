// The search for ATAPI drives at the four IDE positions: the position's
// probe, then INQUIRY.
#include "commands/discovery.h"

#include <string.h>

#include "commands/catalogue.h"
#include "console/feedback.h"
#include "engine/engine.h"
#include "platform/dos.h"

Drives found_drive[4];

const port_search search_var[4] = {
    {0x1F0, 0xA0},
    {0x1F0, 0xB0},
    {0x170, 0xA0},
    {0x170, 0xB0},
};

const char *const api_cdrom_label = "ATAPI   CD-R/RW";

char model_name[30];
char firmware_version[12];

// INQUIRY answer layout in receive_mem.
static constexpr int VENDOR_AT = 8;
static constexpr int MODEL_LENGTH = 24;
static constexpr uint32_t REVISION_AT = 32;

// byte_count_save - 32 bytes of the answer from the revision on; an answer
// that does not reach the revision gives none, and the copy stays inside
// the field with room for its terminating NUL.
static uint32_t revision_length(void) {
  if (byte_count_save <= REVISION_AT) return 0;
  uint32_t n = byte_count_save - REVISION_AT;
  return n < sizeof firmware_version - 1 ? n : sizeof firmware_version - 1;
}

// Copies n bytes of the answer as text: the copy stops at a NUL in the
// answer and fills the rest of the n with NULs.
static void copy_text(char *to, const uint8_t *from, uint32_t n) {
  uint32_t i = 0;
  for (; i < n && from[i] != 0; i++) to[i] = (char)from[i];
  for (; i < n; i++) to[i] = 0;
}

int16_t find_drives(void) {
  uint16_t drive_num;
  uint16_t total_drive_found = 0;

  for (drive_num = 0; drive_num < 4; drive_num++) {
    if (drive_num == 0 || drive_num == 2) {
      if (drive_num == 2) {
        gotoxy(xpos, ypos);
        dos_printf(" ok.");
      }
      dos_printf("\nCheck IDE #%d", drive_num / 2 + 1);
      ShowStatics(1);
    }

    if (!probe_position(drive_num)) continue;

    // Stand-ins for byte 36 when the answer does not reach it.
    receive_mem[36] = 0x20;
    found_drive[total_drive_found].firmware_version[4] = 0x20;

    if (Dispatch(0x12, 1) != 1) continue;

    Drives *drive = &found_drive[total_drive_found];
    drive->drive_num = (uint8_t)drive_num;
    copy_text(drive->firmware_version, &receive_mem[REVISION_AT], revision_length());
    copy_text(drive->model_name, &receive_mem[VENDOR_AT], MODEL_LENGTH);
    total_drive_found++;
  }

  gotoxy(xpos, ypos);
  dos_printf(" ok.\n");
  return (int16_t)total_drive_found;
}

// Not called by the run; kept with the rest of this layer's routines.
int16_t is_atapi_cdrom_drive(void) {
  trap_irq();
  return Dispatch(0x12, 1) != 0 ? 1 : 0;
}

// Not called by the run; kept with the rest of this layer's routines.
uint8_t CheckID(void) {
  if (strncmp((const char *)&receive_mem[VENDOR_AT], api_cdrom_label, 15) != 0) return 0;
  copy_text(model_name, &receive_mem[VENDOR_AT], MODEL_LENGTH);
  model_name[MODEL_LENGTH] = 0;
  uint32_t n = revision_length();
  copy_text(firmware_version, &receive_mem[REVISION_AT], n);
  firmware_version[n] = 0;
  return 1;
}
