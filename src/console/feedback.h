// The spinner and its anchor, the colour numbers, the diagnostic displays.
#pragma once
#include <stdint.h>

extern int16_t xpos;
extern int16_t ypos;
extern int16_t nextstep;
extern const uint16_t bar[4];
extern const char info[8][10];

constexpr int RED = 4;
constexpr int LIGHTBLUE = 9;
constexpr int LIGHTGREEN = 10;
constexpr int YELLOW = 14;
constexpr int BLINK = 128;

void ShowStatics(int16_t firsttime);
void ShowStatus(uint8_t status);
void DisplayTransferData(void);
void display_msg(int16_t drive_found);
