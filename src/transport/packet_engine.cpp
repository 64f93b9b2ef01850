// One ATAPI command on the selected position: command phase, data phase and
// status phase.
//
// Data phases and the buffer. Nothing is ever stored past receive_mem or
// past byte_count_save bytes of it, and nothing beyond byte_count_save bytes
// of it is sent:
// - Data from the drive: a block longer than the byte-count limit the drive
//   was given (the low 16 bits of byte_count_save) ends the command with 0.
//   A block within the limit that carries the answer beyond byte_count_save
//   is read in full, so the drive reaches its status phase, but its excess
//   bytes are dropped; the count then keeps the expected value.
// - Data to the drive: a block longer than what remains to be sent ends the
//   command with 0 before a word of it is written. A drive that ends the
//   phase, even with good status, before it has taken the whole count ends
//   the command with 0: the data did not arrive.
// - A DRQ block of zero bytes ends the command with 0: it moves nothing, and
//   the drive would otherwise hold the engine in its wait loop for good.
// None of these reads the error register, so errorcode stays as it was.
//
// Odd block sizes: the last byte of an odd block travels as the low half of
// one more word, as ATA moves it. Reading, the word's high half is dropped;
// writing, it is 0. The buffer position advances by the block's byte count.
#include "transport/packet_engine.h"

#include "console/feedback.h"
#include "platform/dos.h"
#include "platform/hw.h"
#include "transport/interrupt_capture.h"
#include "transport/registers.h"
#include "transport/waits.h"

static constexpr uint8_t REASON_COMMAND = 1;
static constexpr uint8_t REASON_DATA_IN = 2;
static constexpr uint8_t REASON_DATA_OUT = 0;
static constexpr uint8_t REASON_STATUS = 3;

static uint16_t byte_count_register(void) {
  // High register first.
  uint8_t high = inportb(ide_byte_cnt_hi);
  uint8_t low = inportb(ide_byte_cnt);
  return (uint16_t)(high * 256 + low);
}

int comen(void) {
  if (!wait_for_busy_low()) return 0;
  if (!wait_for_drq(0)) return 0;
  write_task_files();
  int r = wait_for_int_or_drq(2.0f);
  if (r == 0) return 0;
  if (r == 1) {
    // The packet may go only while DRQ is set. A device that refused the
    // PACKET command (an ATA disk) interrupts with ERR, and its sector count,
    // read here as the interrupt reason, is 1 on a disk left as reset left it.
    if (inportb(int_reason_reg) != REASON_COMMAND) return 0;
    uint8_t status = inportb(ide_status);
    if (!(status & STATUS_DRQ) || (status & STATUS_CHECK)) return 0;
  }
  // A drive that interrupts when it wants the packet may do so while the
  // wait above already saw DRQ. That interrupt is spent here: left in the
  // flag, it would end the next interrupt wait at once, and the status
  // phase would be read while the drive still works on the packet.
  if (r == 2) cdrom_int_flag = 0;
  for (int k = 0; k < 6; k++) outport(ide_data_reg, (uint16_t)(com[2 * k] | (com[2 * k + 1] << 8)));
  return 1;
}

int carry_atapi_cmd(void) {
  if (!comen()) return 0;
  switch (cur_io_type) {
    case 0:
      if (!wait_for_int(5.0f)) return 0;
      return GetStatus();
    case 1: return GetTransferData();
    case 2: return SendDataToDrive();
    default: dos_printf("Error in Configure !!\n"); return 0;
  }
}

uint8_t GetTransferData(void) {
  uint16_t total_bytes = 0;
  uint16_t byte_count_one_drq;
  uint32_t store_limit = byte_count_save < RECEIVE_MEM_SIZE ? byte_count_save : RECEIVE_MEM_SIZE;
  uint16_t limit = (uint16_t)(byte_count_save & 0xFFFF);

  for (;;) {
    if (!wait_for_int(5.0f)) return 0;
    if (!(inportb(ide_status) & STATUS_DRQ)) {
      // The count is settled before the status is judged.
      if (total_bytes < byte_count_save) byte_count_save = total_bytes;
      return GetStatus();
    }
    if (inportb(int_reason_reg) != REASON_DATA_IN) return 0;
    if (inportb(ide_status) & STATUS_CHECK) return 0;
    byte_count_one_drq = byte_count_register();
    if (byte_count_one_drq == 0 || byte_count_one_drq > limit) return 0;

    uint32_t at = total_bytes;
    uint32_t end = at + byte_count_one_drq;
    for (uint32_t i = at; i < end; i += 2) {
      uint16_t word = inport(ide_data_reg);
      if (i < store_limit) receive_mem[i] = (uint8_t)(word & 0xFF);
      if (i + 1 < end && i + 1 < store_limit) receive_mem[i + 1] = (uint8_t)(word >> 8);
    }
    total_bytes = (uint16_t)(total_bytes + byte_count_one_drq);
  }
}

uint8_t SendDataToDrive(void) {
  uint32_t total_bytes_remain = byte_count_save;
  uint32_t byte_count_one_drq;
  uint32_t at = 0;

  for (;;) {
    for (int16_t timecount = 0; timecount < 500; timecount++) {
      if (total_bytes_remain % 500 == 0) ShowStatics(0);
      if (wait_for_int(0.1f)) break;
      // The first block must be asked for within one pass.
      if (total_bytes_remain == byte_count_save) return 0;
    }
    if (!(inportb(ide_status) & STATUS_DRQ)) {
      uint8_t good = GetStatus();
      return total_bytes_remain == 0 ? good : 0;
    }
    uint8_t reason = inportb(int_reason_reg);
    uint8_t status = inportb(ide_status);
    if (reason != REASON_DATA_OUT || (status & STATUS_CHECK)) return 0;
    byte_count_one_drq = byte_count_register();
    if (byte_count_one_drq == 0 || byte_count_one_drq > total_bytes_remain ||
        at + byte_count_one_drq > RECEIVE_MEM_SIZE)
      return 0;
    total_bytes_remain -= byte_count_one_drq;

    uint32_t end = at + byte_count_one_drq;
    for (uint32_t i = at; i < end; i += 2) {
      uint16_t word = receive_mem[i];
      if (i + 1 < end) word = (uint16_t)(word | (receive_mem[i + 1] << 8));
      outport(ide_data_reg, word);
    }
    at = end;
  }
}

uint8_t GetStatus(void) {
  uint8_t status = inportb(ide_status);
  uint8_t reason = inportb(int_reason_reg);
  if (reason == REASON_STATUS && !(status & STATUS_CHECK)) return 1;
  status_check(inportb(ide_error));
  return 0;
}
