// The current IDE channel's register addresses and the task-file step of a
// PACKET command.
#pragma once
#include <stdint.h>

extern uint16_t ide_data_reg;     // B + 0, also names the channel for the interrupt tables
extern uint16_t ide_error;        // B + 1 (written: Features)
extern uint16_t int_reason_reg;   // B + 2 (the sector count register)
extern uint16_t ide_byte_cnt;     // B + 4
extern uint16_t ide_byte_cnt_hi;  // B + 5
extern uint16_t ide_drv_sel;      // B + 6
extern uint16_t ide_status;       // B + 7
extern uint16_t ide_alt_6;        // B + 0x206
extern uint16_t ide_alt_7;        // B + 0x207, names the channel when hooking vectors

extern uint8_t ide_io_buffer[8];

// Status and interrupt reason bits the system tests.
constexpr uint8_t STATUS_BSY = 0x80;
constexpr uint8_t STATUS_DRQ = 0x08;
constexpr uint8_t STATUS_CHECK = 0x01;

void write_task_files(void);
