// One catalogue command on the selected position through the pass-through:
// packet, data and the drive's answer in one platform call. The globals are
// the ones the register-level engine uses (command_state.cpp), so the layers
// above see no difference; the IDE position a caller selects names the drive.
#include <string.h>

#include "commands/discovery.h"
#include "engine/engine.h"
#include "platform/dos.h"
#include "platform/passthrough.h"

// The channel the caller selected: with drive_sel it names the position.
static uint16_t selected_port;

static constexpr uint8_t INQUIRY = 0x12;
static constexpr uint8_t MODE_SENSE = 0x5A;
static constexpr uint8_t REQUEST_SENSE = 0x03;

// Positions whose drive the platform holds for the upgrade.
static uint8_t claimed[4];

// What the buffer held before a data-in command: bytes the answer does not
// reach keep it, as they do when the engine reads the data register.
static uint8_t before[RECEIVE_MEM_SIZE];

void set_all_port_value(uint16_t ps_port) { selected_port = ps_port; }

static int selected_position(void) {
  for (int i = 0; i < 4; i++)
    if (search_var[i].ps_port == selected_port && (uint8_t)(search_var[i].ms_port & 0xFF) == drive_sel) return i;
  return -1;
}

// The length of a data-in answer, from the lengths the answer itself holds:
// the pass-through's residual count cannot be trusted.
static uint32_t answer_length(uint32_t asked) {
  uint32_t n = asked;
  switch (com[0]) {
    case INQUIRY:
      if (asked > 4) n = receive_mem[4] + 5u;
      break;
    case MODE_SENSE:
      if (asked > 1) n = (uint32_t)(receive_mem[0] << 8 | receive_mem[1]) + 2u;
      break;
    case REQUEST_SENSE:
      if (asked > 7) n = receive_mem[7] + 8u;
      break;
    default: break;
  }
  return n < asked ? n : asked;
}

int carry_atapi_cmd(void) {
  if (cur_io_type > 2) {
    dos_printf("Error in Configure !!\n");
    return 0;
  }
  int position = selected_position();
  if (position < 0 || !pass_present(position)) return 0;

  // Looking for drives sends INQUIRY only: any other command means this
  // drive's upgrade has begun.
  if (com[0] != INQUIRY && !claimed[position]) {
    if (!pass_claim(position)) endproc();
    claimed[position] = 1;
  }

  uint32_t length = 0;
  if (cur_io_type != 0) length = byte_count_save < RECEIVE_MEM_SIZE ? byte_count_save : RECEIVE_MEM_SIZE;
  if (cur_io_type == 1) memcpy(before, receive_mem, length);

  uint8_t error = 0;
  int r = pass_command(position, com, (uint8_t)cur_io_type, receive_mem, length, &error);
  if (r < 0) endproc();
  if (r == 0) {
    status_check(error);
    return 0;
  }
  if (cur_io_type == 1) {
    uint32_t n = answer_length(length);
    memcpy(&receive_mem[n], &before[n], length - n);
    if (n < byte_count_save) byte_count_save = n;
  }
  return 1;
}
