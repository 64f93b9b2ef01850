// The four bounded polling waits of the packet engine. Each returns 0 when
// its time runs out before the condition holds.
#pragma once
#include <stdint.h>

extern float now_time;
extern float time_out;

// Selects the drive, then 1 once BSY is clear (2 s).
int wait_for_busy_low(void);
// 1 once DRQ equals drqbit (1 set, 0 clear) (1 s).
int wait_for_drq(uint16_t drqbit);
// 1 once the drive's interrupt has come (the handler's flag, taken).
int wait_for_int(float INT_TIME_OUT);
// 2 when DRQ is set (a pending interrupt flag is left for the next wait),
// 1 when the interrupt has come.
int wait_for_int_or_drq(float INT_TIME_OUT);
