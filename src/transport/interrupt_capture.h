// Taking over the IDE interrupt vectors, the gate and flag the handlers share
// with the waits, the controller masks, and the one way a run ends.
#pragma once
#include <stdint.h>

#include "engine/engine.h"
#include "platform/hw.h"

struct ide_int_struct {
  uint16_t ide_port;
  uint16_t port_irq;
  uint8_t port_mask;
};

extern const ide_int_struct ide_int_info[4];
extern const uint16_t int_table[16];

// Written by the handlers at any moment: volatile, so every pass reads memory.
extern volatile uint8_t cdrom_int;
// The IRQ line (14 or 15) of the channel whose wait holds the gate open: an
// interrupt of the other channel is not the drive's.
extern volatile uint8_t cdrom_int_irq;
extern volatile uint8_t cdrom_int_flag;
extern isr_t save_1st_irq;
extern isr_t save_2nd_irq;
extern uint8_t primary_irq_trapped;
extern uint8_t secondary_irq_trapped;
extern uint8_t org_master_mask;
extern uint8_t org_slave_mask;

// BIOS fixed-disk interrupt flag, 0040:008E.
constexpr uint16_t BIOS_DATA_SEGMENT = 0x0040;
constexpr uint16_t BIOS_DISK_FLAG_OFFSET = 0x008E;

// The IRQ of the selected channel (14 or 15), 0 for a port of neither.
int GetIRQ(void);
uint8_t get_irq_mask(void);
void enable_ide_irq(void);
void disable_ide_irq(void);
void trap_1st_ide_irq(void);
void trap_2nd_ide_irq(void);
void restore_1st_ide_irq(void);
void restore_2nd_ide_irq(void);
void cdrom_1st_irq(void);
void cdrom_2nd_irq(void);
void clrint(void);
