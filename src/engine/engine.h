// What the layers above a command (commands, console, image, upgrade) and
// the engine that carries it share. Every program links one engine: the
// register engine (src/transport: IDE task file, interrupts, waits, for the
// bare PC, DOS and the simulated PC) or the pass-through (src/passthrough:
// the operating system's packet calls, for Linux). A new engine defines the
// procedures marked "engine" and nothing else; the rest is defined once.
#pragma once
#include <stdint.h>

// The command. The command layer fills the packet, the direction and the
// count, the engine carries it and leaves the answer in receive_mem and the
// drive's error register in errorcode (commands/command_state.cpp).
constexpr uint32_t RECEIVE_MEM_SIZE = 40960;
extern uint8_t com[12];
extern uint16_t cur_io_type;  // 0 no data, 1 from the drive, 2 to the drive
extern uint32_t byte_count_save;
extern uint8_t receive_mem[RECEIVE_MEM_SIZE];
extern uint8_t drive_sel;  // device select byte of the position: A0h master, B0h slave
extern uint8_t errorcode;  // error register after a failed command; sense key in bits 7-4

// The four IDE positions: channel base port, device select byte
// (commands/discovery.cpp).
struct port_search {
  uint16_t ps_port;
  uint16_t ms_port;
};
extern const port_search search_var[4];

// The open firmware image, -1 until main opens it; closed at the end of the
// run (commands/run_end.cpp).
extern int rfd;

// One command on the selected position, as every layer above the engine
// sends it: the engine carries it, and when the drive refuses it with UNIT
// ATTENTION (it has restarted) once more after REQUEST SENSE
// (commands/send.cpp). 1 for good status; 0 for a failed command, errorcode
// then set.
int send_atapi_cmd(void);
// Engine: the command in com carried once. 1 for good status; 0 for a
// failed command, the error register of a failed status phase handed to
// status_check.
int carry_atapi_cmd(void);
// The drive's error register after a failed status phase: it becomes
// errorcode (commands/send.cpp).
void status_check(uint8_t error);
// Engine: 1 when an ATAPI device answers at this position (0-3), which it
// leaves selected and ready for commands; 0 when none does.
int16_t probe_position(uint16_t drive_num);
// Engine: the usage's lines on what a position (port_id) is.
void show_port_ids(void);
// Engine: selects the channel whose base port is given for the commands that follow.
void set_all_port_value(uint16_t ps_port);
// Engine: the interrupt controllers' masks kept at start and given back at
// the end, and the IDE interrupts taken over for the run and given back
// (nothing to do where the engine has no interrupts).
void save_org_mask(void);
void restore_org_mask(void);
void trap_irq(void);
void restore_all_irq(void);
// Engine: the one way a run ends: the engine lets go of the hardware, then
// close_and_exit.
[[noreturn]] void endproc(void);

// The exit status endproc ends with: 1 unless the upgrade procedure sets 0
// just before its normal end (commands/run_end.cpp).
void set_exit_status(int status);
// What every endproc ends with: the image closed, the program ended with
// that status (commands/run_end.cpp).
[[noreturn]] void close_and_exit(void);
