// The command as every layer above the engine sends it. A drive that has
// restarted (power, a reset, new firmware taking over after its flash)
// refuses the first command after it that is not INQUIRY or REQUEST SENSE
// with UNIT ATTENTION and does not carry it out; REQUEST SENSE clears the
// condition, and the command goes once more exactly as it went the first
// time. A second refusal stands.
#include <string.h>

#include "commands/catalogue.h"
#include "engine/engine.h"

static constexpr uint8_t INQUIRY = 0x12;
static constexpr uint8_t REQUEST_SENSE = 0x03;
static constexpr uint8_t UNIT_ATTENTION = 0x60;  // sense key 6, the error register's high four bits

// 1 once the engine has handed over a failed status phase of the command
// it now carries: only then does errorcode speak for that command.
static uint8_t checked;

void status_check(uint8_t error) {
  errorcode = error;
  checked = 1;
}

static int carry(void) {
  checked = 0;
  return carry_atapi_cmd();
}

// REQUEST SENSE from the catalogue. Its answer lands at the start of
// receive_mem: the bytes it may reach are kept and put back, so a data-out
// command sends the same bytes again. 0 when it fails.
static int request_sense(void) {
  uint8_t kept[20];
  if (!SetDefaultPacket(REQUEST_SENSE) || byte_count_save > sizeof kept) return 0;
  uint32_t reach = byte_count_save;
  memcpy(kept, receive_mem, reach);
  ReadCmmdInfo(REQUEST_SENSE);
  int good = carry();
  memcpy(receive_mem, kept, reach);
  return good;
}

int send_atapi_cmd(void) {
  uint8_t packet[sizeof com];
  char name[sizeof com_name];
  uint16_t io = cur_io_type;
  uint32_t count = byte_count_save;
  uint8_t error = errorcode;
  memcpy(packet, com, sizeof packet);

  if (carry()) return 1;
  if (!checked || (errorcode & 0xF0) != UNIT_ATTENTION || com[0] == INQUIRY || com[0] == REQUEST_SENSE) return 0;

  uint8_t attention = errorcode;
  memcpy(name, com_name, sizeof name);
  int sensed = request_sense();
  memcpy(com, packet, sizeof packet);
  cur_io_type = io;
  byte_count_save = count;
  memcpy(com_name, name, sizeof name);
  if (!sensed) {
    errorcode = attention;
    return 0;
  }
  if (!carry()) return 0;
  // The refusal was cleared: errorcode as a good command leaves it.
  errorcode = error;
  return 1;
}
