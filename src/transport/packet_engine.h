// The phases of one ATAPI command on the selected position (carry_atapi_cmd,
// engine/engine.h, is the whole command): packet, data, status.
#pragma once
#include <stdint.h>

#include "engine/engine.h"

// Each phase returns 1 when it went as the protocol has it, 0 otherwise.
// The packet: BSY and DRQ clear, PACKET, the drive asks for the 12 bytes.
int comen(void);
// Data in to receive_mem, then the status phase.
uint8_t GetTransferData(void);
// Data out from receive_mem, then the status phase.
uint8_t SendDataToDrive(void);
// The status phase: 1 for the status reason without CHECK.
uint8_t GetStatus(void);
