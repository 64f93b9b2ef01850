// Whether a drive stands at an IDE position: the platform's list says so.
#include "commands/discovery.h"
#include "engine/engine.h"
#include "platform/passthrough.h"

int16_t probe_position(uint16_t drive_num) {
  drive_sel = (uint8_t)(search_var[drive_num].ms_port & 0xFF);
  set_all_port_value(search_var[drive_num].ps_port);
  return pass_present(drive_num) ? 1 : 0;
}
