// The four bounded polling waits of the packet engine. The timing rule lives
// once, in timed_wait; each wait supplies the test of one polling pass.
#include "transport/waits.h"

#include "platform/dos.h"
#include "platform/hw.h"
#include "transport/interrupt_capture.h"
#include "transport/packet_engine.h"
#include "transport/registers.h"

float now_time;
float time_out;

static uint8_t drq_wanted;

// One polling pass: 0 while the awaited condition is not there, else the
// wait's result.
typedef int (*wait_pass)(void);

static float seconds_now(void) { return (float)(bios_ticks() / 18.2); }

// The condition is tested before the first clock check, so a condition that
// already holds costs no tick; the clock is read afresh on every pass.
static int timed_wait(float T, wait_pass pass) {
  now_time = seconds_now();
  time_out = now_time + T;
  for (;;) {
    int result = pass();
    if (result != 0) return result;
    now_time = seconds_now();
    if (!(now_time < time_out)) return 0;
  }
}

static int busy_low_pass(void) { return (inportb(ide_status) & STATUS_BSY) == 0; }

static int drq_pass(void) { return (inportb(ide_status) & STATUS_DRQ) == drq_wanted; }

static int take_int_flag(void) {
  if (cdrom_int_flag == 1) {
    cdrom_int_flag = 0;
    return 1;
  }
  return 0;
}

// cdrom_int_flag is volatile: the handler sets it between any two reads.
// On the primary channel the BIOS flag's bit 7 is kept clear while waiting,
// except at exactly 0x80, where the flag is looked at once more.
static int int_pass(void) {
  if (take_int_flag()) return 1;
  if (GetIRQ() == 14) {
    uint8_t flag = peekb(BIOS_DATA_SEGMENT, BIOS_DISK_FLAG_OFFSET);
    if (flag != 0x80)
      pokeb(BIOS_DATA_SEGMENT, BIOS_DISK_FLAG_OFFSET, flag & 0x7F);
    else if (take_int_flag())
      return 1;
  }
  return 0;
}

// DRQ wins over a pending interrupt: a drive that already asks for the
// packet needs no interrupt, and the flag stays for the next wait.
static int int_or_drq_pass(void) {
  if (inportb(ide_status) & STATUS_DRQ) return 2;
  return int_pass();
}

int wait_for_busy_low(void) {
  outportb(ide_drv_sel, drive_sel);
  return timed_wait(2.0f, busy_low_pass);
}

int wait_for_drq(uint16_t drqbit) {
  drq_wanted = drqbit == 1 ? STATUS_DRQ : 0x00;
  return timed_wait(1.0f, drq_pass);
}

int wait_for_int(float INT_TIME_OUT) {
  enable_ide_irq();
  int result = timed_wait(INT_TIME_OUT, int_pass);
  disable_ide_irq();
  return result;
}

int wait_for_int_or_drq(float INT_TIME_OUT) {
  enable_ide_irq();
  int result = timed_wait(INT_TIME_OUT, int_or_drq_pass);
  disable_ide_irq();
  return result;
}
