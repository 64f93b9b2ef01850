// The operating-system services of a host (the simulated PC, or the Linux
// pass-through program): files, the console, the tick clock, delay and
// exit. Every call costs a little virtual time, tells the clock whether it
// only polled, and ends with what the host does after a call (the simulated
// PC delivers the interrupts that became due).
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "platform/host/console.h"
#include "platform/host/files.h"
#include "platform/host/host.h"

namespace {

constexpr host::Nanos kCallCost = 1 * host::kMicro;

// Formatted output goes to the screen through a bounded buffer; a text too
// long for it gets room of its own, up to a limit no real line reaches.
constexpr int kFormatBuffer = 1024;
constexpr int kFormatLimit = 1 << 20;

host::Host &current_host() { return host::Host::current(); }

// The start of an activity call (anything that is not a mere poll).
host::Host &begin_activity() {
  host::Host &m = current_host();
  m.clock().spend(kCallCost);
  m.clock().activity();
  return m;
}

// One DOS file call, begun and ended as the host has it: `call` gets the
// files, or null when the host's DOS disk fails the call. What the host
// does after it may end the run (a signal): it runs after the call, never
// from a destructor, so the end comes as the program's exit.
template <typename Call>
auto file_call(Call call) {
  host::Host &m = begin_activity();
  bool ok = m.begin_file_call();
  auto result = call(ok ? &m.files() : nullptr);
  m.end_file_call();
  m.after_call();
  return result;
}

template <typename Write>
int format_to_screen(const char *format, va_list args, Write write) {
  char local[kFormatBuffer];
  va_list again;
  va_copy(again, args);
  int needed = vsnprintf(local, sizeof local, format, args);
  int written = 0;
  if (needed < 0) {
    written = -1;
  } else if (needed < kFormatBuffer) {
    write(local, static_cast<std::size_t>(needed));
    written = needed;
  } else {
    int size = needed < kFormatLimit ? needed : kFormatLimit - 1;
    std::string big(static_cast<std::size_t>(size) + 1, '\0');
    vsnprintf(big.data(), big.size(), format, again);
    write(big.data(), static_cast<std::size_t>(size));
    written = size;
  }
  va_end(again);
  return written;
}

}  // namespace

int dos_open(const char *path, int *handle) {
  int h = 0;
  if (!file_call([&](host::Files *files) { return files && handle && files->open(path, h); })) return 0;
  *handle = h;
  // After the call: a host that checks the file reads it through the calls
  // above.
  host::Host &m = current_host();
  if (!m.admit(path, h)) {
    m.files().close(h);
    dos_exit(1);
  }
  return 1;
}

int32_t dos_read(int handle, void *buffer, uint16_t count) {
  return file_call([&](host::Files *files) { return files ? files->read(handle, buffer, count) : -1; });
}

void dos_seek(int handle, uint32_t offset) {
  file_call([&](host::Files *files) {
    if (files) files->seek(handle, offset);
    return 0;
  });
}

uint32_t dos_filelength(int handle) {
  return file_call([&](host::Files *files) { return files ? files->length(handle) : 0u; });
}

void dos_close(int handle) {
  file_call([&](host::Files *files) {
    if (files) files->close(handle);
    return 0;
  });
}

void clrscr(void) {
  host::Host &m = begin_activity();
  m.console().clear();
  m.after_call();
}

void textcolor(int color) {
  host::Host &m = begin_activity();
  m.console().set_text_color(color);
  m.after_call();
}

int cprintf(const char *format, ...) {
  host::Host &m = begin_activity();
  va_list args;
  va_start(args, format);
  int n = format_to_screen(format, args,
                           [&](const char *text, std::size_t length) { m.console().write_coloured(text, length); });
  va_end(args);
  m.after_call();
  return n;
}

int dos_printf(const char *format, ...) {
  host::Host &m = begin_activity();
  va_list args;
  va_start(args, format);
  int n = format_to_screen(format, args,
                           [&](const char *text, std::size_t length) { m.console().write_plain(text, length); });
  va_end(args);
  m.after_call();
  return n;
}

int wherex(void) {
  host::Host &m = begin_activity();
  int x = m.console().wherex();
  m.after_call();
  return x;
}

int wherey(void) {
  host::Host &m = begin_activity();
  int y = m.console().wherey();
  m.after_call();
  return y;
}

void gotoxy(int column, int row) {
  host::Host &m = begin_activity();
  m.console().gotoxy(column, row);
  m.after_call();
}

int read_word(char *buffer, int size) {
  host::Host &m = begin_activity();
  int ok = m.console().read_word(buffer, size);
  m.after_call();
  return ok;
}

int32_t bios_ticks(void) {
  host::Host &m = current_host();
  m.clock().spend(kCallCost);
  // Only time changes the tick count: a loop reading it is a busy wait.
  m.clock().poll();
  int32_t ticks = m.clock().ticks();
  m.after_call();
  return ticks;
}

void delay(uint16_t milliseconds) {
  host::Host &m = current_host();
  m.clock().activity();
  m.note_delay(milliseconds);
  m.clock().advance_to(m.clock().now() + milliseconds * host::kMilli);
  m.after_call();
}

void dos_exit(int status) { throw host::ProgramExit{status}; }
