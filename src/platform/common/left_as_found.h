// What a run must leave as it found it, and the lines that tell where it did
// not: both 8259 masks and the IDE vectors 76h and 77h. Freestanding, so the
// simulated PC (at exit) and the bare PC (on QEMU's debug console) tell it in
// the same words.
#pragma once
#include <stdint.h>

#include "platform/hw.h"

namespace common {

struct MachineState {
  uint8_t master_mask;
  uint8_t slave_mask;
  isr_t vector_76;
  isr_t vector_77;
};

using LineSink = void (*)(void *context, const char *line);

// Each difference between `now` and `then` as one line (ending in "\n") to
// `say`; true when there is none.
inline bool tell_left_as_found(const MachineState &now, const MachineState &then, LineSink say, void *context) {
  bool same = true;
  auto mask = [&](const char *which, uint8_t now_mask, uint8_t then_mask) {
    if (now_mask == then_mask) return;
    char line[96];
    int n = 0;
    auto put = [&](const char *text) {
      while (*text) line[n++] = *text++;
    };
    auto put_hex = [&](uint8_t v) {
      line[n++] = "0123456789ABCDEF"[v >> 4];
      line[n++] = "0123456789ABCDEF"[v & 15];
    };
    put("cdrwflash: the ");
    put(which);
    put(" interrupt controller's mask is ");
    put_hex(now_mask);
    put(" at exit, ");
    put_hex(then_mask);
    put(" at start\n");
    line[n] = '\0';
    say(context, line);
    same = false;
  };
  mask("master", now.master_mask, then.master_mask);
  mask("slave", now.slave_mask, then.slave_mask);
  if (now.vector_76 != then.vector_76) {
    say(context, "cdrwflash: interrupt vector 76 is not the handler it was at start\n");
    same = false;
  }
  if (now.vector_77 != then.vector_77) {
    say(context, "cdrwflash: interrupt vector 77 is not the handler it was at start\n");
    same = false;
  }
  return same;
}

}  // namespace common
