// The command catalogue (src/commands/catalogue.cpp, compiled into the tool
// as it stands) asked for names through its own lookup. The catalogue's
// dispatcher is never called here; the few transport and DOS symbols it
// refers to are given as stand-ins so the tool links without a platform.
#include "catalogue_names.h"

#include "commands/catalogue.h"
#include "platform/dos.h"
#include "transport/packet_engine.h"

uint8_t com[12];
uint16_t cur_io_type;
uint32_t byte_count_save;

int send_atapi_cmd(void) { return 0; }
int dos_printf(const char *, ...) { return 0; }

namespace trace {

std::string catalogue_name(uint8_t opcode) {
  com_name[0] = '\0';
  ReadCmmdInfo(opcode);
  return com_name;
}

}  // namespace trace
