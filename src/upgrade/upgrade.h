// The upgrade procedure: the run state of the entry, the applicability test
// and the three stages of one upgrade.
#pragma once
#include <stdint.h>

#include "platform/dos.h"

constexpr int ANS_SIZE = 16;

extern const char copyright[100];

// Run state, alive for the whole run.
extern char initfile[DOS_PATH_MAX];
extern int16_t samefile;    // 1: the image is the program's own file
extern int16_t portknown;   // 1: the IDE position came from the command line
extern const char *strptr;  // last backslash of the program's path, or null
extern int16_t total_drives_found;
extern int16_t upgrade_drives;
extern int16_t driveid;  // index into found_drive
extern char ans[ANS_SIZE];
extern int16_t retry_count;  // laser failures reported in this run, all drives

// Prints the usage text and ends the process with `status`.
[[noreturn]] void show_help(const char *filename, int status);

// Decimal conversion of a typed number: leading blanks and a sign, stops at
// the first non-digit, no digits give 0. Saturates instead of overflowing.
int32_t decimal_value(const char *text);

// Four hexadecimal digits into the expected checksum.
uint16_t checksum_value(const char *digits);

// 1 when the image's AGID fits a drive of this firmware revision.
int firmware_fits(const char *revision);

// service.bin while the service stage reads it.
extern int rfd0;

// Both firmware files read whole before the first command that changes a
// drive: service.bin (opened into rfd0, which the service stage then reads)
// and the image, each its seven banks and their sum. 1 when both are whole;
// else the failure's line is on the screen and the run is to end.
int check_firmware_files(void);

// The stages of one upgrade. A failure ends the run through endproc.
constexpr uint8_t SERVICE_STAGE = 1;
constexpr uint8_t NEW_FIRMWARE_STAGE = 0;
int download_stage(uint8_t service);
int adjust_laser(void);
[[noreturn]] void adj_error(void);
