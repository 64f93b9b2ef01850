// Both firmware files checked whole before the first command that changes a
// drive: once the service stage's first bank is sent the drive cannot go
// back, so a short, long, unreadable or damaged file must be found here.
#include <stdint.h>

#include "build_config.h"
#include "console/feedback.h"
#include "engine/engine.h"
#include "image/image.h"
#include "platform/dos.h"
#include "upgrade/upgrade.h"

// The banks read through receive_mem as the stage reads them: the program's
// own file at data_address, a named file one after the other from its start.
static int read_banks(int fd, int own_file, uint16_t *sum) {
  uint16_t total = 0;
  int part;

  dos_seek(fd, 0);
  for (part = 0; part < BANK_COUNT; part++) {
    uint16_t size = part == BANK_COUNT - 1 ? LAST_BANK_SIZE : BANK_SIZE;
    if (own_file) dos_seek(fd, data_address[part]);
    if (dos_read(fd, receive_mem, size) != size) return 0;
    total = cal_checksum(receive_mem, size, total);
  }
  *sum = total;
  return 1;
}

// A named file is the image and nothing else; a wrong length is told as a
// read error, as the stage would have met it.
static int whole_and_summed(int fd, int own_file, uint16_t expected) {
  uint16_t sum = 0;

  if ((!own_file && dos_filelength(fd) != IMAGE_SIZE) || !read_banks(fd, own_file, &sum)) {
    dos_printf("Read file error\n");
    return 0;
  }
  if (sum != expected) {
    textcolor(RED);
    cprintf("The firmware check sum is not correct.\n\r");
    dos_printf("New firmware upgrade fail.\n");
    dos_printf("Please restart your computer.\n");
    return 0;
  }
  dos_seek(fd, 0);
  return 1;
}

int check_firmware_files(void) {
  if (!dos_open("service.bin", &rfd0)) {
    dos_printf("Open file: service.bin error");
    return 0;
  }
  if (!whole_and_summed(rfd0, 0, checksum_value(CDRW_CHKSUM0))) return 0;
  return whole_and_summed(rfd, samefile == 1, checksum_value(CHKSUM));
}
