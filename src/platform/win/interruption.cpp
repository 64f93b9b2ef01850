#include "platform/win/interruption.h"

#include <windows.h>

#include <atomic>
#include <utility>

#include "platform/common/firmware_bank.h"

namespace win {

namespace {

// The handler runs on a thread of its own: it only notes the event.
std::atomic<long> g_arrived{-1};
std::atomic<bool> g_holding{false};
HANDLE g_run_ended = nullptr;
Interruption *g_current = nullptr;

BOOL WINAPI on_event(DWORD event) {
  long none = -1;
  g_arrived.compare_exchange_strong(none, static_cast<long>(event));
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // Windows ends the process once this returns (or after its own grace
  // time): the run gets that time to end cleanly, or to finish its flash.
  WaitForSingleObject(g_run_ended, INFINITE);
  return TRUE;
}

}  // namespace

const char *event_name(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT: return "Ctrl-C";
    case CTRL_BREAK_EVENT: return "Ctrl-Break";
    case CTRL_CLOSE_EVENT: return "the console window's closing";
    case CTRL_LOGOFF_EVENT: return "the log-off";
    case CTRL_SHUTDOWN_EVENT: return "the shut-down";
    default: return "a console event";
  }
}

Interruption::Interruption(End end, Tell tell) : end_(std::move(end)), tell_(std::move(tell)) {
  g_arrived = -1;
  g_holding = false;
  g_run_ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_event, TRUE);
}

Interruption::~Interruption() {
  if (g_current == this) g_current = nullptr;
  SetConsoleCtrlHandler(on_event, FALSE);
  if (g_run_ended) SetEvent(g_run_ended);
}

void Interruption::before_command(const uint8_t packet[12]) {
  if (g_holding || !common::is_firmware_bank(packet[0], packet[2])) return;
  // An event that came before this bank still ends the run here.
  check();
  g_holding = true;
}

void Interruption::check() {
  if (ending_) return;
  long event = g_arrived;
  if (event < 0) return;
  if (!g_holding) {
    ending_ = true;
    end_(event_name(static_cast<unsigned long>(event)));
    return;
  }
  if (told_) return;
  told_ = true;
  tell_(event_name(static_cast<unsigned long>(event)));
}

void set_interruption(Interruption *interruption) { g_current = interruption; }

void before_command(const uint8_t packet[12]) {
  if (g_current) g_current->before_command(packet);
}

void after_command() {
  if (g_current) g_current->check();
}

}  // namespace win
