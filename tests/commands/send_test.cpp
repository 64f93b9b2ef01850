// The command as the layers above the engine send it: a UNIT ATTENTION
// cleared with REQUEST SENSE and the command sent once more, exactly as the
// first time; every other failure as the engine gave it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "commands/catalogue.h"
#include "image/image.h"
#include "platform/drives/atapi_drive.h"
#include "transport/transport_fixture.h"

namespace {

using Bytes = std::array<uint8_t, 12>;
using transport_test::give_back;
using transport_test::take_over;
using transport_test::trace_lines;

constexpr uint8_t UNCHANGED = 0x77;  // errorcode before each command
constexpr Bytes kRequestSense = {0x03, 0, 0, 0, 0x14, 0, 0, 0, 0, 0, 0, 0};

std::string drive(const std::string &keys) { return "[[drive]]\nposition = 1\ntray_ms = 0\n" + keys; }

// The packets the drive received, in order.
std::vector<Bytes> packets(const support::TestPc &pc) {
  std::vector<Bytes> sent;
  for (const std::string &line : trace_lines(pc)) {
    if (line.rfind("dev1 packet ", 0) != 0 || line.find("limit") != std::string::npos) continue;
    Bytes b{};
    unsigned v[12];
    if (std::sscanf(line.c_str() + 12, "%x %x %x %x %x %x %x %x %x %x %x %x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]) != 12)
      continue;
    for (int i = 0; i < 12; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(v[i]);
    sent.push_back(b);
  }
  return sent;
}

Bytes com_now() {
  Bytes b;
  std::memcpy(b.data(), com, 12);
  return b;
}

// The tray out as the laser stage sends it, after an INQUIRY.
int tray_out() {
  std::memcpy(com, TRAYOUT, 12);
  cur_io_type = 0;
  byte_count_save = 38;
  return send_atapi_cmd();
}

// A bank refused with UNIT ATTENTION goes again with the very bytes of the
// first try: the drive checks their sum. The bank, the catalogue's MODE
// SENSE and the tray each meet the drive's condition after its power-on.
TEST(UnitAttention, ClearedAndTheCommandSentOnceMoreAsItWas) {
  struct Case {
    const char *what;
    int (*send)();
    uint16_t io;
    uint32_t count;  // byte_count_save afterwards
  };
  const Case cases[] = {
      {"bank, data to the drive",
       [] {
         for (uint32_t i = 0; i < RECEIVE_MEM_SIZE; ++i) receive_mem[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
         return static_cast<int>(transfer_firmware(0, cal_checksum(receive_mem, 40960, 0)));
       },
       2, 40960},
      {"MODE SENSE, data from the drive", [] { return static_cast<int>(Dispatch(0x5A, 1)); }, 1, 24},
      {"tray out, no data", tray_out, 0, 38},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    support::TestPc pc(drive("unit_attention = \"after_restart\"\n"));
    take_over(1);
    memsize = 40960;
    errorcode = UNCHANGED;
    std::strcpy(com_name, "before");

    ASSERT_EQ(c.send(), 1);
    std::vector<Bytes> sent = packets(pc);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1], kRequestSense);
    EXPECT_EQ(sent[2], sent[0]) << "the command went again as it went first";
    EXPECT_EQ(com_now(), sent[0]);
    EXPECT_EQ(cur_io_type, c.io);
    EXPECT_EQ(byte_count_save, c.count);
    EXPECT_EQ(errorcode, UNCHANGED);  // as a good command leaves it
    EXPECT_STRNE(com_name, "REQUEST SENSE");
    EXPECT_EQ(pc.output(), "");  // nothing printed
    sim::AtapiDrive &d = *pc.hw().atapi(1);
    if (c.io == 2) {
      EXPECT_EQ(d.firmware().banks_taken(), 1) << "the bank's bytes changed between the tries";
      for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(receive_mem[i], static_cast<uint8_t>(i * 7 + (i >> 8)));
    } else if (c.io == 1) {
      EXPECT_EQ(receive_mem[8], 0x2A);  // the capabilities page, not sense data
    } else {
      EXPECT_EQ(d.tray().moves(), 1);
    }
    give_back(pc);
  }
}

// Failures the rule leaves as the engine gave them: the result 0, the
// packets sent and errorcode as they were without it.
TEST(UnitAttention, EveryOtherFailureStands) {
  struct Case {
    const char *what;
    std::string keys;
    uint8_t stale;  // errorcode before the command
    size_t packets;
    uint8_t errorcode;
    int tray_moves;
  };
  const Case cases[] = {
      {"a second UNIT ATTENTION", "unit_attention = \"twice_after_restart\"\n", UNCHANGED, 3, 0x60, 0},
      {"REQUEST SENSE fails", "unit_attention = \"after_restart\"\n[[drive.fault]]\ncommand = 3\nreject = 0x50\n",
       UNCHANGED, 2, 0x60, 0},
      {"another sense key", "[[drive.fault]]\ncommand = \"tray_out\"\nreject = 0x50\n", UNCHANGED, 1, 0x50, 0},
      // Only a failed status phase of this command speaks for it.
      {"sense key 6 left by an earlier command", "[[drive.fault]]\ncommand = \"tray_out\"\nhang = \"no_interrupt\"\n",
       0x60, 1, 0x60, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    support::TestPc pc(drive(c.keys));
    take_over(1);
    errorcode = c.stale;
    EXPECT_EQ(tray_out(), 0);
    std::vector<Bytes> sent = packets(pc);
    EXPECT_EQ(sent.size(), c.packets);
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i], i % 2 ? kRequestSense : com_now());
    EXPECT_EQ(errorcode, c.errorcode);
    EXPECT_EQ(cur_io_type, 0);
    EXPECT_EQ(byte_count_save, 38u);
    EXPECT_EQ(pc.hw().atapi(1)->tray().moves(), c.tray_moves);
    EXPECT_EQ(pc.output(), "");
    give_back(pc);
  }
}

// INQUIRY (the search for drives sends nothing else) is never repeated:
// under SPC it does not meet the condition, so sense key 6 there is no
// UNIT ATTENTION to clear.
TEST(UnitAttention, InquiryIsNotRepeated) {
  support::TestPc pc(drive("[[drive.fault]]\ncommand = \"inquiry\"\nreject = 0x60\n"));
  take_over(1);
  EXPECT_EQ(Dispatch(0x12, 1), 0);
  EXPECT_EQ(packets(pc).size(), 1u);
  EXPECT_EQ(errorcode, 0x60);
  give_back(pc);
}

}  // namespace
