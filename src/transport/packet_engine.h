// One ATAPI command on the selected position: packet, data phase, status.
// The shared globals below are how the command layer talks to the engine.
#pragma once
#include <stdint.h>

constexpr uint32_t RECEIVE_MEM_SIZE = 40960;

extern uint8_t com[12];
extern uint16_t cur_io_type;  // 0 no data, 1 from the drive, 2 to the drive
extern uint32_t byte_count_save;
extern uint8_t receive_mem[RECEIVE_MEM_SIZE];
extern uint8_t drive_sel;
extern uint8_t errorcode;

int send_atapi_cmd(void);
int comen(void);
uint8_t GetTransferData(void);
uint8_t SendDataToDrive(void);
uint8_t GetStatus(void);
