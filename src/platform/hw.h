// PC hardware access: I/O ports, interrupt vectors, the BIOS data area.
// One implementation per target, chosen at link time.
#pragma once
#include <stdint.h>

typedef void (*isr_t)(void);

uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);
// 16-bit accesses, for the IDE data register only; the low half carries the
// lower-addressed buffer byte.
uint16_t inport(uint16_t port);
void outport(uint16_t port, uint16_t value);

isr_t getvect(int vector);
void setvect(int vector, isr_t handler);
// Calls a saved handler the way an interrupt would: it returns to the caller.
void chain_intr(isr_t handler);

uint8_t peekb(uint16_t segment, uint16_t offset);
void pokeb(uint16_t segment, uint16_t offset, uint8_t value);
