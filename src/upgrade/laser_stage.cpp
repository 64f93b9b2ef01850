// The laser adjustment between the two downloads: tray out, the drive's own
// adjustment started and polled through the vendor command 0x66, tray in.
#include <stdint.h>
#include <string.h>

#include "commands/catalogue.h"
#include "console/feedback.h"
#include "engine/engine.h"
#include "platform/dos.h"
#include "upgrade/upgrade.h"

// Sub-codes of the vendor laser command, byte 1 of its packet. Bytes 2-11 are
// what the INQUIRY sent before it left in com.
constexpr uint8_t LASER_CMD = 0x66;
constexpr uint8_t LASER_START = 0x01;
constexpr uint8_t LASER_STATUS = 0x10;
constexpr uint8_t LASER_END = 0xFF;

// Type 0 means no data phase: send_atapi_cmd waits for the interrupt and returns what GetStatus
// makes of the status.
static int send_laser_end(void) {
  com[0] = LASER_CMD;
  com[1] = LASER_END;
  cur_io_type = 0;
  return send_atapi_cmd();
}

static int send_laser_start(void) {
  com[0] = LASER_CMD;
  com[1] = LASER_START;
  cur_io_type = 0;
  return send_atapi_cmd();
}

// The result of the end command is ignored here, since the run ends either way.
void adj_error(void) {
  textcolor(RED);
  cprintf("Adjust laser command error!!\r\n");
  send_laser_end();
  endproc();
}

// All four bytes must match: 05 02 00 00 is success, while 05 02 01 00 keeps the caller polling.
static int laser_ok(void) {
  return receive_mem[0] == 0x05 && receive_mem[1] == 0x02 && receive_mem[2] == 0x00 && receive_mem[3] == 0x00;
}

int adjust_laser(void) {
  int i;

  textcolor(LIGHTBLUE);
  cprintf("Tray will open when adjusting laser.\r\n");

  dos_printf("Wait drive ready to adjust laser");
  ShowStatics(1);
  // 21 waits of 500 ms give the drive about 10.5 seconds.
  for (i = 0; i < 21; i++) {
    delay(500);
    ShowStatics(0);
  }
  gotoxy(xpos, ypos);
  dos_printf(" ok.\n");

  Dispatch(0x12, 1);
  memcpy(com, TRAYOUT, sizeof com);
  cur_io_type = 0;
  if (!send_atapi_cmd()) {
    dos_printf("tray out error!!\n");
    endproc();
  }

  dos_printf("Start to adjust laser...(need about 30 secs)\n");
  xpos = (int16_t)wherex();
  ypos = (int16_t)wherey();

  // The tray packet overwrote all of com, so the INQUIRY is sent again to refill bytes 2-11 before
  // the laser command reuses them.
  Dispatch(0x12, 1);
  if (!send_laser_start()) adj_error();

  // Polls about once a second. The loop is left on the success status, on a failed command, or on
  // the third reported failure.
  for (;;) {
    delay(1000);
    com[0] = LASER_CMD;
    com[1] = LASER_STATUS;
    cur_io_type = 1;
    // Set again on every pass, because GetTransferData lowers it to the number of bytes received
    // when the answer is shorter.
    byte_count_save = 4;
    if (!send_atapi_cmd()) adj_error();

    gotoxy(xpos, ypos);
    dos_printf("status = ");
    textcolor(YELLOW);
    cprintf("%02x %02x %02x %02x\r\n", receive_mem[0], receive_mem[1], receive_mem[2], receive_mem[3]);

    if (laser_ok()) {
      if (!send_laser_end()) adj_error();
      textcolor(LIGHTBLUE);
      cprintf("Adjust laser ok.\r\n");
      break;
    }
    // Bit 7 of the first byte reports a failed adjustment. Failures 1 and 2 end the adjustment and
    // start it anew; the third ends the run. The count is not cleared between drives, so failures
    // on an earlier drive use up the retries of a later one.
    if (receive_mem[0] & 0x80) {
      retry_count++;
      if (retry_count < 3) {
        dos_printf("Retry to adjust laser %d time\n", retry_count);
        if (!send_laser_end()) adj_error();
        delay(1000);
        Dispatch(0x12, 1);
        if (!send_laser_start()) adj_error();
      } else {
        textcolor(RED);
        cprintf("Adjust laser Fail,cannot be flashed!\r\n");
        if (!send_laser_end()) adj_error();
        endproc();
      }
    }
  }

  dos_printf("Wait drive ready to flash new firmware");
  ShowStatics(1);
  delay(1000);

  Dispatch(0x12, 1);
  memcpy(com, TRAYIN, sizeof com);
  cur_io_type = 0;
  if (!send_atapi_cmd()) {
    dos_printf("tray in error!!\n");
    endproc();
  }

  for (i = 0; i < 21; i++) {
    delay(500);
    ShowStatics(0);
  }
  gotoxy(xpos, ypos);
  dos_printf(" ok.\n");
  return 1;
}
