// Register addresses of the current IDE channel and the task-file step of a
// PACKET command.
#include "transport/registers.h"

#include "platform/hw.h"
#include "transport/packet_engine.h"

uint16_t ide_data_reg;
uint16_t ide_error;
uint16_t int_reason_reg;
uint16_t ide_byte_cnt;
uint16_t ide_byte_cnt_hi;
uint16_t ide_drv_sel;
uint16_t ide_status;
uint16_t ide_alt_6;
uint16_t ide_alt_7;

uint8_t ide_io_buffer[8];

void set_all_port_value(uint16_t ps_port) {
  ide_data_reg = ps_port;
  ide_error = ps_port + 1;
  int_reason_reg = ps_port + 2;
  ide_byte_cnt = ps_port + 4;
  ide_byte_cnt_hi = ps_port + 5;
  ide_drv_sel = ps_port + 6;
  ide_status = ps_port + 7;
  ide_alt_6 = ps_port + 0x206;
  ide_alt_7 = ps_port + 0x207;
}

// Device control: bit 3 as a BIOS writes it, nIEN (bit 1) and SRST (bit 2)
// clear.
static constexpr uint8_t DEVICE_CONTROL_INTERRUPTS_ON = 0x08;

void write_task_files(void) {
  ide_io_buffer[0] = 0;
  ide_io_buffer[1] = 0;
  ide_io_buffer[2] = 0;
  ide_io_buffer[3] = 0;
  ide_io_buffer[4] = (uint8_t)(byte_count_save & 0xFF);
  ide_io_buffer[5] = (uint8_t)((byte_count_save >> 8) & 0xFF);
  ide_io_buffer[6] = drive_sel;
  ide_io_buffer[7] = 0xA0;

  // nIEN clear first: every wait of the command waits for the drive's
  // interrupt, whatever a BIOS or an earlier program left in the register.
  // Features 0: no DMA, no overlap. It holds whatever was written last (a
  // BIOS's SET FEATURES, or a drive's error code where the two registers
  // share one latch), and a DMA bit there has the PACKET command aborted.
  // The data, sector count and sector number registers keep what they hold.
  // Command byte last.
  outportb(ide_alt_6, DEVICE_CONTROL_INTERRUPTS_ON);
  outportb(ide_error, ide_io_buffer[1]);
  outportb(ide_byte_cnt, ide_io_buffer[4]);
  outportb(ide_byte_cnt_hi, ide_io_buffer[5]);
  outportb(ide_drv_sel, ide_io_buffer[6]);
  outportb(ide_status, ide_io_buffer[7]);
}
