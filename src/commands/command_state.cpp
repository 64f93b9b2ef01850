// The command the layers above hand to the engine, its data buffer and the
// drive's error register: shared by every engine that carries a command.
#include "engine/engine.h"

uint8_t com[12];
uint16_t cur_io_type;
uint32_t byte_count_save;
uint8_t receive_mem[RECEIVE_MEM_SIZE];
uint8_t drive_sel;
uint8_t errorcode;
