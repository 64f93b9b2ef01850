// Drives reached through the operating system's packet pass-through (on
// Linux, SG_IO on the SCSI generic nodes) instead of the IDE registers.
// Positions 0-3 stand for the first four CD/DVD drives the platform found.
// One implementation per target that has it, chosen at link time.
#pragma once
#include <stdint.h>

// The usage's line on what a position is on this platform, "port_id  => "
// first, "\n" last.
extern const char pass_port_ids[];

// 1 when a drive stands at this position.
int pass_present(int position);

// Before the first command that changes the drive: the platform's safety
// checks, then its exclusive hold on the drive for the rest of the run.
// 0 when it refuses; it has then said why on the screen.
int pass_claim(int position);

// One command: the 12-byte packet, the direction of its data (0 none, 1 from
// the drive, 2 to the drive) and the buffer of `length` bytes. Returns 1 for
// good status; 0 for a failed command, with `error` as the ATAPI error
// register would hold it (sense key in the high four bits); -1 when the
// platform refuses to go on (it has said why on the screen).
int pass_command(int position, const uint8_t packet[12], uint8_t direction, uint8_t *buffer, uint32_t length,
                 uint8_t *error);

// The end of the run: every drive let go.
void pass_release(void);
