// The built-in command tables, the fixed packets and the dispatcher.
#pragma once
#include <stdint.h>

// Declares the rows of two tables keyed by opcode: SetDefaultPacket copies an ATAPICMD row into
// the engine's packet, ReadCmmdInfo takes direction and name from a CMDATTR row, and Dispatch
// combines them to send a command.
typedef struct tagCmdAttr {
  uint8_t cmdno;
  uint16_t offset;
  uint16_t lenbyte;
  uint16_t io;
  char name[30];
  uint8_t *cmd;
  uint8_t *len;
} CMDATTR;

typedef struct tagAtapiCmd {
  uint8_t byte_count;
  uint8_t field[12];
  uint8_t *cmd_no;
} ATAPICMD;

extern const CMDATTR cmdattr[30];
extern const ATAPICMD atapi_cmd[30];
extern const int16_t new_cmd_no;
extern const uint8_t TRAYOUT[12];
extern const uint8_t TRAYIN[12];
extern uint8_t UPGRADE_PAGE[12];
extern char com_name[30];
extern uint32_t memsize;

// 1 when the catalogue has a fixed packet for the command (now in com).
uint8_t SetDefaultPacket(uint8_t cmd_code);
void ReadCmmdInfo(uint8_t cmd_code);
// 1 for good status, 0 for a failed command or one the catalogue lacks.
uint8_t Dispatch(uint8_t cmd_code, uint8_t ds);
