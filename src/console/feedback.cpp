// The spinner and its anchor, and the diagnostic displays of status bits,
// the transfer buffer and an IDE position.
#include "console/feedback.h"

#include "engine/engine.h"
#include "platform/dos.h"

int16_t xpos;
int16_t ypos;
int16_t nextstep;

const uint16_t bar[4] = {0x5C, 0x7C, 0x2F, 0x2D};

const char info[8][10] = {
    "BSY", "DRDY", "Res.", "DSC", "DRQ", "CORR", "Res.", "CHECK",
};

static const char *const position_caption[4] = {
    "On IDE #1 master port",
    "On IDE #1 slave port",
    "On IDE #2 master port",
    "On IDE #2 slave port",
};

void ShowStatics(int16_t firsttime) {
  if (firsttime) {
    xpos = (int16_t)wherex();
    ypos = (int16_t)wherey();
    nextstep = 0;
  }
  gotoxy(xpos, ypos);
  dos_printf(" %c", bar[nextstep]);
  nextstep++;
  if (nextstep > 3) nextstep = 0;
}

// Not called by the run; kept with the rest of this layer's routines.
void ShowStatus(uint8_t status) {
  int i;
  dos_printf("\nStatus:%2x\n", status);
  for (i = 7; i >= 0; i--) dos_printf("   D%d   ", i);
  dos_printf("\n");
  for (i = 0; i < 8; i++) dos_printf("%7s ", info[i]);
  dos_printf("\n");
  for (i = 0; i < 8; i++) dos_printf("    %c   ", (status >> (7 - i)) & 1 ? 'X' : ' ');
  dos_printf("\n");
}

static void transfer_rule(void) {
  dos_printf("\n-----");
  for (int i = 0; i < 16; i++) dos_printf("---");
  dos_printf(" + ------------------");
}

static void row_characters(uint32_t from, uint32_t n) {
  dos_printf(" | ");
  for (uint32_t i = from; i < from + n; i++) dos_printf("%c", receive_mem[i]);
}

// Not called by the run; kept with the rest of this layer's routines.
void DisplayTransferData(void) {
  // Never past the buffer, whatever the count says.
  uint32_t count = byte_count_save < RECEIVE_MEM_SIZE ? byte_count_save : RECEIVE_MEM_SIZE;
  if (count == 0) return;

  dos_printf("\n     ");
  for (int i = 0; i < 16; i++) dos_printf("%02i ", i);
  dos_printf(" |     ASCII CODE");
  transfer_rule();

  for (uint32_t i = 0; i < count; i++) {
    if (i % 16 == 0) dos_printf("\n%02i : ", (int)(i / 16));
    dos_printf("%02x ", receive_mem[i]);
    if (i % 16 == 15) row_characters(i - 15, 16);
  }
  uint32_t n = count % 16;
  if (n != 0) {
    for (uint32_t i = n; i < 16; i++) dos_printf("   ");
    row_characters(count - n, n);
  }

  transfer_rule();
}

// Not called by the run; kept with the rest of this layer's routines.
void display_msg(int16_t drive_found) {
  if (drive_found < 0 || drive_found > 3) return;
  dos_printf("%s", position_caption[drive_found]);
}
