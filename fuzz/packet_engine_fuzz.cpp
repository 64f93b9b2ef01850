// The packet engine against a drive whose every register answer and
// interrupt comes from the fuzz input. The engine must end each command
// within the waits' bounds, never move data outside receive_mem (the
// sanitizer watches its edges) nor more than the command's count, and leave
// the gate closed.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/feedback.h"
#include "fake_pc.h"
#include "transport/interrupt_capture.h"
#include "transport/packet_engine.h"
#include "transport/registers.h"

namespace {

[[noreturn]] void broken(const char *what) {
  std::fprintf(stderr, "packet engine fuzz: %s\n", what);
  std::abort();
}

// The counts the system hands the engine, and a few beyond them.
const uint32_t kCounts[] = {0, 4, 24, 36, 38, 40, 221, 16384, 40960, 40959, 65535, 65536 + 38};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 14) return 0;
  const uint8_t config = data[0];
  const uint8_t count_pick = data[1];
  fakepc::reset(data + 14, size - 14);

  const bool secondary = config & 0x01;
  const bool slave = config & 0x02;
  const uint16_t io_types[4] = {0, 1, 2, 5};
  set_all_port_value(secondary ? 0x170 : 0x1F0);
  drive_sel = slave ? 0xB0 : 0xA0;
  primary_irq_trapped = 0;
  secondary_irq_trapped = 0;
  cdrom_int = 0;
  cdrom_int_flag = 0;
  save_org_mask();
  trap_irq();
  std::memcpy(com, data + 2, 12);
  cur_io_type = io_types[(config >> 2) & 3];
  uint32_t count = kCounts[count_pick % (sizeof kCounts / sizeof kCounts[0])];
  // The engine sends at most what the buffer holds.
  if (cur_io_type == 2 && count > RECEIVE_MEM_SIZE) count = RECEIVE_MEM_SIZE;
  byte_count_save = count;

  int result = carry_atapi_cmd();

  if (result != 0 && result != 1) broken("result neither 0 nor 1");
  if (cdrom_int != 0) broken("gate left open");
  if (cur_io_type == 1 && byte_count_save > count) broken("byte_count_save grew");
  // Six words of packet, then the count's bytes: two a word, but an odd
  // block's last byte takes a word of its own, so at most a word a byte.
  if (cur_io_type == 2 && fakepc::counters().data_words_written > 6 + count)
    broken("sent more than the command's count");
  // A good data-out command took the whole count: a word for two bytes at
  // least.
  if (cur_io_type == 2 && result == 1 && fakepc::counters().data_words_written < 6 + (count + 1) / 2)
    broken("good status before the whole count went");
  // Each wait ends within its time-out; one more wait needs one more
  // interrupt from the script, and a data-out block without one costs at
  // most 500 passes of 0.1 s.
  const int64_t waits =
      4 + static_cast<int64_t>(fakepc::counters().interrupts) + static_cast<int64_t>(fakepc::counters().script_bytes);
  const int64_t bound_us = 10'000'000 + waits * 56'000'000;
  if (fakepc::now_us() > bound_us) broken("ran past the waits' bounds");

  restore_all_irq();
  if (fakepc::handler_installed(0x76) || fakepc::handler_installed(0x77)) broken("vector not given back");
  return 0;
}
