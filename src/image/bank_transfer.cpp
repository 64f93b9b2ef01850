// One bank to the drive in the vendor upgrade page, and the running
// checksum that travels with it.
#include <string.h>

#include "commands/catalogue.h"
#include "engine/engine.h"
#include "image/image.h"

uint16_t cal_checksum(const uint8_t *mem, uint16_t totalsize, uint16_t checksum) {
  uint16_t i;

  for (i = 0; i < totalsize; i++) checksum = (uint16_t)(checksum + mem[i]);
  return checksum;
}

uint8_t transfer_firmware(uint8_t bank_no, uint16_t checksum) {
  UPGRADE_PAGE[6] = bank_no;
  UPGRADE_PAGE[7] = 0xA0;  // parameter list length 40960, high byte first
  UPGRADE_PAGE[8] = 0x00;
  UPGRADE_PAGE[9] = (uint8_t)(checksum >> 8);
  UPGRADE_PAGE[10] = (uint8_t)(checksum & 0xFF);
  memcpy(com, UPGRADE_PAGE, sizeof com);

  // The last bank is 16384 bytes, but the drive takes 40960 for every bank:
  // the rest of the buffer travels unchanged and outside the checksum.
  cur_io_type = 2;
  byte_count_save = BANK_SIZE;

  if (send_atapi_cmd() == 1) return 1;
  return 0;
}
