// The four bounded polling waits of the packet engine.
#pragma once
#include <stdint.h>

extern float now_time;
extern float time_out;

int wait_for_busy_low(void);
int wait_for_drq(uint16_t drqbit);
int wait_for_int(float INT_TIME_OUT);
int wait_for_int_or_drq(float INT_TIME_OUT);
