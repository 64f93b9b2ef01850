// What the shared console layer (console.cpp) asks of the target it runs on:
// the text screen behind DOS's console calls, and one typed word. The bare
// PC and the DOS program each define these once.
#pragma once
#include <stdint.h>

namespace x86 {

void screen_put_plain(uint8_t ch);
void screen_put_coloured(uint8_t ch, uint8_t attr);
void screen_clear();
void screen_move_to(int column, int row);
int screen_column();
int screen_row();
void screen_sync_cursor();
uint8_t screen_text_attr();
void screen_set_text_attr(uint8_t attr);
int input_read_word(char *buffer, int size);

}  // namespace x86
