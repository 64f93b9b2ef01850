// Operating-system services: files, the text console, the tick clock,
// delay and exit. One implementation per target, chosen at link time.
#pragma once
#include <stdint.h>

// Longest path a file name may have on this target, terminating NUL included.
#ifndef DOS_PATH_MAX
#define DOS_PATH_MAX 4096
#endif

// Files: read-only, binary. dos_open returns 1 and the handle, or 0.
int dos_open(const char *path, int *handle);
// Bytes read; 0 at the end of the file; -1 when the read itself failed.
int32_t dos_read(int handle, void *buffer, uint16_t count);
void dos_seek(int handle, uint32_t offset);  // from the start
uint32_t dos_filelength(int handle);         // position unchanged
void dos_close(int handle);

// Console. Plain output is the BIOS teletype ("\n" is CR LF) and keeps each
// cell's attribute; coloured output uses the current text colour and its
// "\n" is a line feed only. Columns and rows are 1-based.
void clrscr(void);
void textcolor(int color);  // 0-15, +128 blinks
int cprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int dos_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int wherex(void);
int wherey(void);
void gotoxy(int column, int row);
// Skips white space, then reads one word into buffer (at most size - 1
// characters and a NUL; the rest of a longer word is dropped). Returns 1
// for a word, 0 at the end of the input, which a Ctrl-Z (0x1A) also marks.
int read_word(char *buffer, int size);

// Ticks since the program started, 18.2 a second.
int32_t bios_ticks(void);
void delay(uint16_t milliseconds);
[[noreturn]] void dos_exit(int status);
