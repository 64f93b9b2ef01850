// Taking over the IDE interrupt vectors, the gate shared with the interrupt
// waits, the saved controller masks and the termination routine.
#include "transport/interrupt_capture.h"

#include "platform/dos.h"
#include "platform/hw.h"
#include "transport/registers.h"

const ide_int_struct ide_int_info[4] = {
    {0x1F0, 14, 0x40},
    {0x170, 15, 0x80},
    {0, 0, 0},
    {0, 0, 0},
};

const uint16_t int_table[16] = {
    0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77,
};

volatile uint8_t cdrom_int = 0;
volatile uint8_t cdrom_int_irq = 0;
volatile uint8_t cdrom_int_flag = 0;
isr_t save_1st_irq;
isr_t save_2nd_irq;
uint8_t primary_irq_trapped = 0;
uint8_t secondary_irq_trapped = 0;
uint8_t org_master_mask;
uint8_t org_slave_mask;

static constexpr uint16_t MASTER_COMMAND = 0x20;
static constexpr uint16_t MASTER_MASK = 0x21;
static constexpr uint16_t SLAVE_COMMAND = 0xA0;
static constexpr uint16_t SLAVE_MASK = 0xA1;
static constexpr uint8_t NONSPECIFIC_EOI = 0x20;
static constexpr uint8_t READ_ISR = 0x0B;  // OCW3: the command port reads the in-service register
static constexpr uint8_t READ_IRR = 0x0A;  // OCW3: back to the request register, as the BIOS keeps it
static constexpr uint8_t SLAVE_LINE_7 = 0x80;

int GetIRQ(void) {
  for (int i = 0; i < 4; i++)
    if (ide_int_info[i].ide_port == ide_data_reg) return ide_int_info[i].port_irq;
  return 0;
}

uint8_t get_irq_mask(void) {
  for (int i = 0; i < 4; i++)
    if (ide_int_info[i].ide_port == ide_data_reg) return ide_int_info[i].port_mask;
  return 0;
}

void enable_ide_irq(void) {
  // The gate opens before the line is unmasked, so an interrupt that comes
  // at once is already counted; the channel is known before the gate opens.
  cdrom_int_irq = (uint8_t)GetIRQ();
  cdrom_int = 1;
  uint8_t mask = inportb(SLAVE_MASK);
  mask &= (uint8_t)~get_irq_mask();
  outportb(SLAVE_MASK, mask);
}

void disable_ide_irq(void) {
  cdrom_int = 0;
  cdrom_int_irq = 0;
  uint8_t mask = inportb(SLAVE_MASK);
  mask |= get_irq_mask();
  outportb(SLAVE_MASK, mask);
}

void save_org_mask(void) {
  org_master_mask = inportb(MASTER_MASK);
  org_slave_mask = inportb(SLAVE_MASK);
}

void restore_org_mask(void) {
  outportb(MASTER_MASK, org_master_mask);
  outportb(SLAVE_MASK, org_slave_mask);
}

void trap_irq(void) {
  if (ide_alt_7 == 0x3F7) {
    if (primary_irq_trapped == 0) {
      trap_1st_ide_irq();
      primary_irq_trapped = 1;
    }
  } else if (ide_alt_7 == 0x377) {
    if (secondary_irq_trapped == 0) {
      trap_2nd_ide_irq();
      secondary_irq_trapped = 1;
    }
  }
}

// The previous handler is kept before the new one goes in, so a handler that
// runs at once already has a valid chain target.
void trap_1st_ide_irq(void) {
  int v = int_table[GetIRQ()];
  save_1st_irq = getvect(v);
  setvect(v, cdrom_1st_irq);
}

void trap_2nd_ide_irq(void) {
  int v = int_table[GetIRQ()];
  save_2nd_irq = getvect(v);
  setvect(v, cdrom_2nd_irq);
}

void restore_1st_ide_irq(void) {
  int v = (uint8_t)int_table[GetIRQ()];
  setvect(v, save_1st_irq);
}

void restore_2nd_ide_irq(void) {
  int v = (uint8_t)int_table[GetIRQ()];
  setvect(v, save_2nd_irq);
}

// The slave's in-service register, read through OCW3 and left reading IRR.
static uint8_t slave_in_service(void) {
  outportb(SLAVE_COMMAND, READ_ISR);
  uint8_t isr = inportb(SLAVE_COMMAND);
  outportb(SLAVE_COMMAND, READ_IRR);
  return isr;
}

// The slave before the master: the master's line 2 must stay in service
// until the slave has let go of its own line.
static void acknowledge_slave_and_master(void) {
  outportb(SLAVE_COMMAND, NONSPECIFIC_EOI);
  outportb(MASTER_COMMAND, NONSPECIFIC_EOI);
}

// The handlers read no drive register: the main flow's status read clears
// the drive's interrupt. A handler counts only its own channel's interrupt,
// and only while a wait on that channel holds the gate open: an interrupt
// of the other channel (a disk, a CD-ROM's media change) or one outside a
// wait belongs to the vector's previous owner, which acknowledges it itself.
void cdrom_1st_irq(void) {
  if (cdrom_int == 1 && cdrom_int_irq == 14) {
    cdrom_int_flag = 1;
    acknowledge_slave_and_master();
  } else {
    chain_intr(save_1st_irq);
  }
}

// IRQ 15 is also the slave's spurious interrupt (a request gone before it
// was acknowledged, as when a status read drops INTRQ): nothing is in
// service at the slave then, so only the master's line 2 is acknowledged,
// and it is nobody's interrupt to count or pass on.
void cdrom_2nd_irq(void) {
  if (!(slave_in_service() & SLAVE_LINE_7)) {
    outportb(MASTER_COMMAND, NONSPECIFIC_EOI);
    return;
  }
  if (cdrom_int == 1 && cdrom_int_irq == 15) {
    cdrom_int_flag = 1;
    acknowledge_slave_and_master();
  } else {
    chain_intr(save_2nd_irq);
  }
}

void restore_all_irq(void) {
  cdrom_int_flag = 0;
  cdrom_int = 0;
  cdrom_int_irq = 0;
  restore_org_mask();
  if (primary_irq_trapped == 1) {
    ide_data_reg = 0x1F0;
    restore_1st_ide_irq();
    primary_irq_trapped = 0;
  }
  if (secondary_irq_trapped == 1) {
    ide_data_reg = 0x170;
    restore_2nd_ide_irq();
    secondary_irq_trapped = 0;
  }
}

void endproc(void) {
  restore_all_irq();
  close_and_exit();
}

// Not called by the run; kept with the rest of this layer's routines.
void clrint(void) {
  uint8_t flag = peekb(BIOS_DATA_SEGMENT, BIOS_DISK_FLAG_OFFSET);
  pokeb(BIOS_DATA_SEGMENT, BIOS_DISK_FLAG_OFFSET, flag & 0x7F);
}
