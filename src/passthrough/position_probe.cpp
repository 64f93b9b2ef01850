// Whether a drive stands at a position: the platform's list says so; the
// usage says what a position is in the platform's words.
#include "commands/discovery.h"
#include "engine/engine.h"
#include "platform/dos.h"
#include "platform/passthrough.h"

int16_t probe_position(uint16_t drive_num) {
  drive_sel = (uint8_t)(search_var[drive_num].ms_port & 0xFF);
  set_all_port_value(search_var[drive_num].ps_port);
  return pass_present(drive_num) ? 1 : 0;
}

void show_port_ids(void) { dos_printf("%s", pass_port_ids); }
