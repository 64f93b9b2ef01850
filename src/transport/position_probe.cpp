// The IDE probe of a position: a device reset, and the signature it leaves
// in the byte-count registers within three seconds; and the usage's words
// for the four IDE positions.
#include "commands/discovery.h"
#include "console/feedback.h"
#include "platform/dos.h"
#include "platform/hw.h"
#include "transport/interrupt_capture.h"
#include "transport/packet_engine.h"
#include "transport/registers.h"

static constexpr uint8_t ATAPI_DEVICE_RESET = 0x08;
static constexpr uint8_t SIGNATURE_HIGH = 0xEB;
static constexpr uint8_t SIGNATURE_LOW = 0x14;

int16_t probe_position(uint16_t drive_num) {
  drive_sel = (uint8_t)(search_var[drive_num].ms_port & 0xFF);
  set_all_port_value(search_var[drive_num].ps_port);

  outportb(ide_drv_sel, drive_sel);
  outportb(ide_status, ATAPI_DEVICE_RESET);

  for (int16_t timecount = 0; timecount < 30; timecount++) {
    if (inportb(ide_byte_cnt_hi) == SIGNATURE_HIGH && inportb(ide_byte_cnt) == SIGNATURE_LOW) {
      trap_irq();
      return 1;
    }
    delay(100);
    ShowStatics(0);
  }
  return 0;
}

void show_port_ids(void) {
  dos_printf("port_id  => 0, primary master.\n");
  dos_printf("            1, primary slave. \n");
  dos_printf("            2, secondary master.\n");
  dos_printf("            3, secondary slave. \n");
}
