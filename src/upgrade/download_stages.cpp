// The two firmware downloads of one upgrade: the service firmware from
// service.bin, and after the laser adjustment the new firmware from the image.
#include <stdint.h>
#include <string.h>

#include "build_config.h"
#include "commands/catalogue.h"
#include "console/feedback.h"
#include "engine/engine.h"
#include "image/image.h"
#include "platform/dos.h"
#include "upgrade/upgrade.h"

// Sends one firmware image to the drive in seven parts, each read into receive_mem, added to a
// running checksum and handed to transfer_firmware. The same routine serves both downloads: the
// service pass opens and closes its own file through rfd0, while the other pass reads the image
// that main left open in rfd. A failure ends the run through endproc, so a return means that all
// seven transfers succeeded.
uint32_t readsize;
int rfd0;
char CHKSUM0[5];

// Each character adds one hex digit at the low end: letters are folded to upper case, then
// characters below 0x40 lose 0x30 and the others 0x37. "1a2F" goes through 0x1, 0x1A and 0x1A2 to
// 0x1A2F. Exactly four characters are read, which fills the 16 bits.
uint16_t checksum_value(const char *digits) {
  uint16_t value = 0;
  int i;

  for (i = 0; i < 4; i++) {
    uint8_t ch = (uint8_t)digits[i];
    uint8_t digit;
    if (ch >= 'a' && ch <= 'z') ch = (uint8_t)(ch - 'a' + 'A');
    digit = ch < 0x40 ? (uint8_t)(ch - 0x30) : (uint8_t)(ch - 0x37);
    value = (uint16_t)(value * 16 + digit);
  }
  return value;
}

int download_stage(uint8_t service) {
  uint8_t part;
  int16_t bank_no = 0;
  uint16_t checksum;
  uint16_t checksum_def;
  float starttime;
  float endtime;
  int32_t got;
  int fd;

  // Preparation.
  if (service) {
    // service.bin is open: check_firmware_files opened and read it.
    memcpy(CHKSUM0, CDRW_CHKSUM0, 4);
    CHKSUM0[4] = 0;
    Dispatch(0x5A, 1);
  } else {
    Dispatch(0x12, 1);
    Dispatch(0x5A, 1);
  }

  checksum_def = checksum_value(service ? CHKSUM0 : CHKSUM);
  checksum = 0;
  fd = service ? rfd0 : rfd;

  dos_printf("%s", service ? "downloading service firmware" : "downloading firmware");
  ShowStatics(1);

  starttime = (float)(bios_ticks() / 18.2);

  for (part = 0; part < 7; part++) {
    restore_org_mask();
    if (!service && samefile == 1) dos_seek(rfd, data_address[part]);
    readsize = part == 6 ? 16384 : 40960;

    got = dos_read(fd, receive_mem, (uint16_t)readsize);
    if (got <= 0) {
      dos_printf("Read file error\n");
      endproc();
    }
    checksum = cal_checksum(receive_mem, (uint16_t)readsize, checksum);

    if (part < 6) {
      bank_no = part;
    } else {
      gotoxy(xpos, ypos);
      dos_printf(" ok.\n");
      if (checksum != checksum_def) {
        textcolor(RED);
        cprintf("The firmware check sum is not correct.\n\r");
        dos_printf("New firmware upgrade fail.\n");
        dos_printf("Please restart your computer.\n");
        endproc();
      }
      dos_printf("firmware check sum : %04X\n", checksum);
      if (service) {
        textcolor(LIGHTGREEN + BLINK);
        cprintf("Please don't turn off the power.\r\n");
      }
      dos_printf("upgrading firmware.. (need about 30 secs)");
      ShowStatics(1);
      bank_no = 0xFF;
    }

    if (!transfer_firmware((uint8_t)bank_no, checksum)) {
      textcolor(RED);
      cprintf("\r\n");
      switch (errorcode & 0xF0) {
        case 0x20: cprintf("The firmware received is not correct.\r\n"); break;
        case 0x30: cprintf("The firmware written in flash memory is not correct.\r\n"); break;
        default: break;
      }
      if (service) {
        cprintf("Service firmware upgrade fail.\r\n");
      } else {
        cprintf("New firmware upgrade fail.\r\n");
        dos_printf("errorcode = %x, bank_no =%x", errorcode, bank_no);
      }
      dos_printf("Please restart your computer.\n");
      endproc();
    }
  }

  gotoxy(xpos, ypos);
  dos_printf(" ok.\n");

  if (service) {
    textcolor(LIGHTBLUE);
    cprintf("Service firmware ");
    textcolor(LIGHTGREEN);
    cprintf("upgrade successfully.\r\n");
  } else {
    textcolor(LIGHTGREEN);
    cprintf("New firmware upgrade successfully.\r\n");
  }

  endtime = (float)(bios_ticks() / 18.2);
  dos_printf("Elapsed time spent:%f sec\n", (double)(endtime - starttime));

  if (service) {
    dos_close(rfd0);
  } else {
    dos_printf("Please restart your computer.\n");
  }
  return 1;
}
