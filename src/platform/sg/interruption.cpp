#include "platform/sg/interruption.h"

#include <unistd.h>

#include <utility>

#include "platform/common/firmware_bank.h"

namespace sg {

namespace {

// Ended cleanly before the first bank, held after it. SIGPIPE (the reader of
// a piped transcript gone with the ssh session) is only held.
constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kHeld[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
// Job-control stops (Ctrl-Z, a background job's terminal access) are
// ignored from the first bank on: the drive must not wait on a stopped run.
constexpr int kStops[] = {SIGTSTP, SIGTTIN, SIGTTOU};

volatile sig_atomic_t g_arrived = 0;
Interruption *g_current = nullptr;

void note(int signal) {
  if (!g_arrived) g_arrived = signal;
}

}  // namespace

const char *signal_name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGPIPE: return "SIGPIPE";
    default: return "a signal";
  }
}

// No SA_RESTART: a wait for the keyboard returns, so the run can end.
Interruption::Interruption(End end, Tell tell) : end_(std::move(end)), tell_(std::move(tell)) {
  g_arrived = 0;
  sigemptyset(&held_);
  for (int s : kHeld) sigaddset(&held_, s);
  struct sigaction action {};
  action.sa_handler = note;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof kHeld / sizeof kHeld[0]; ++i) sigaction(kHeld[i], nullptr, &old_actions_[i]);
  for (int s : kEnding) sigaction(s, &action, nullptr);
}

Interruption::~Interruption() {
  if (g_current == this) g_current = nullptr;
  if (echo_restore_) tcsetattr(STDIN_FILENO, TCSANOW, &echo_before_);
  if (holding_) {
    // Setting SIG_IGN drops a pending signal; only then is it let through.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int s : kHeld) sigaction(s, &ignore, nullptr);
    sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    for (size_t i = 0; i < sizeof kStops / sizeof kStops[0]; ++i) sigaction(kStops[i], &old_stops_[i], nullptr);
  }
  for (size_t i = 0; i < sizeof kHeld / sizeof kHeld[0]; ++i) sigaction(kHeld[i], &old_actions_[i], nullptr);
}

void Interruption::hold() {
  sigprocmask(SIG_BLOCK, &held_, &old_mask_);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (size_t i = 0; i < sizeof kStops / sizeof kStops[0]; ++i) sigaction(kStops[i], &ignore, &old_stops_[i]);
  holding_ = true;
  // The terminal's own "^C" would land in the middle of the screen: not
  // echoed while held (only by the program in the foreground, which may set
  // the terminal without being stopped for it).
  termios t{};
  if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp() && tcgetattr(STDIN_FILENO, &t) == 0 &&
      (t.c_lflag & ECHOCTL)) {
    echo_before_ = t;
    t.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    echo_restore_ = tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
  }
}

void Interruption::before_command(const uint8_t packet[12]) {
  if (holding_ || !common::is_firmware_bank(packet[0], packet[2])) return;
  hold();
  if (g_arrived) {
    // It came before the mask: no bank has gone out, the run ends.
    sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    for (size_t i = 0; i < sizeof kStops / sizeof kStops[0]; ++i) sigaction(kStops[i], &old_stops_[i], nullptr);
    holding_ = false;
    if (echo_restore_) tcsetattr(STDIN_FILENO, TCSANOW, &echo_before_);
    echo_restore_ = false;
  }
  check();
}

void Interruption::check() {
  if (ending_) return;
  if (!holding_) {
    int s = g_arrived;
    if (!s) return;
    ending_ = true;
    end_(s);
    return;
  }
  if (told_) return;
  sigset_t pending;
  if (sigpending(&pending) != 0) return;
  for (int s : kHeld) {
    if (sigismember(&pending, s) == 1) {
      told_ = true;
      tell_(s);
      return;
    }
  }
}

void set_interruption(Interruption *interruption) { g_current = interruption; }

void before_command(const uint8_t packet[12]) {
  if (g_current) g_current->before_command(packet);
}

void after_command() {
  if (g_current) g_current->check();
}

}  // namespace sg
