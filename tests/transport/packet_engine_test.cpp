// The packet engine against the simulated drive (faults from the machine
// file) and against a drive scripted at the register level.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "build_config.h"
#include "platform/dos.h"
#include "transport/transport_fixture.h"

namespace {

using transport_test::give_back;
using transport_test::install;
using transport_test::ScriptedDrive;
using transport_test::SpinnerWatch;
using transport_test::take_over;
using transport_test::trace_lines;

// Differs from the error codes the tests expect from a drive, 0x00 included, so finding it
// afterwards shows that the command never stored one.
constexpr uint8_t UNCHANGED = 0x77;  // errorcode before each command

// One command for each data phase the engine knows: none, in and out, which load() turns into
// cur_io_type 0, 1 and 2.
enum class Kind { tray_out, inquiry, upgrade_page };

// Fills the globals that send_atapi_cmd() works from: the packet, the kind of data phase, the byte
// count and errorcode. Call it before each command, since a data-in command overwrites
// byte_count_save with the count received. Tests that want another count, kind or buffer content
// must change it after this call.
void load(Kind kind) {
  static const uint8_t tray_out[12] = {0x1B, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0};
  // Byte 4 is the allocation length, 0x26 = 38, and has to agree with the byte_count_save set
  // below.
  static const uint8_t inquiry[12] = {0x12, 0, 0, 0, 0x26, 0, 0, 0, 0, 0, 0, 0};
  // Bytes 7 and 8 hold the length, high byte first: 0xA000 = 40960, the same as byte_count_save
  // for this kind.
  static const uint8_t upgrade[12] = {
      0x55, 0x00, 0x2B, CDRW_VENDOR_SIGNATURE_0, CDRW_VENDOR_SIGNATURE_1, CDRW_VENDOR_SIGNATURE_2, 0x00, 0xA0, 0x00,
      0x00, 0x00, 0x00};
  switch (kind) {
    case Kind::tray_out:
      memcpy(com, tray_out, 12);
      cur_io_type = 0;
      byte_count_save = 0;
      break;
    case Kind::inquiry:
      memcpy(com, inquiry, 12);
      cur_io_type = 1;
      byte_count_save = 38;
      break;
    case Kind::upgrade_page:
      memcpy(com, upgrade, 12);
      cur_io_type = 2;
      byte_count_save = 40960;
      memset(receive_mem, 0, sizeof receive_mem);  // sums to the packet's 0000
      break;
  }
  errorcode = UNCHANGED;
}

// Counts the packets that reached the drive on primary slave, which is why the tests put theirs at
// position 1. Lines that mention a limit start the same way but are left out of the count.
int packets_sent(const support::TestPc &pc) {
  int n = 0;
  for (const std::string &line : trace_lines(pc))
    if (line.rfind("dev1 packet ", 0) == 0 && line.find("limit") == std::string::npos) n++;
  return n;
}

// `fault` is the body of a [[drive.fault]] table in the machine file. `errorcode` is the value
// expected after the command, UNCHANGED where the engine gives up without storing the drive's
// error.
struct FaultCase {
  const char *name;
  Kind kind;
  const char *fault;
  uint8_t errorcode;
};

TEST(PacketEngine, EveryFailureOfTheDriveFailsTheCommand) {
  // A CHECK in the status phase stores the drive's error, such as 0x24. A status with reason 2
  // instead of 3 also fails, and stores the 0x00 found there. Hangs and bad data blocks store
  // nothing: 40962, for example, is two bytes more than the bank has left, so the block is
  // refused.
  const FaultCase cases[] = {
      {"no data, no interrupt", Kind::tray_out, "command = \"tray_out\"\nhang = \"no_interrupt\"", UNCHANGED},
      {"no data, status CHECK", Kind::tray_out, "command = \"tray_out\"\nerror = 0x24", 0x24},
      {"no data, status with reason 2", Kind::tray_out, "command = \"tray_out\"\nreason = 2", 0x00},
      {"data in, no interrupt", Kind::inquiry, "command = \"inquiry\"\nhang = \"no_interrupt\"", UNCHANGED},
      {"data in, block with reason 0", Kind::inquiry, "command = \"inquiry\"\nreason = 0", UNCHANGED},
      {"data in, block over the limit", Kind::inquiry, "command = \"inquiry\"\nask_bytes = 65534", UNCHANGED},
      {"data in, status CHECK", Kind::inquiry, "command = \"inquiry\"\nerror = 0x54", 0x54},
      {"data out, no interrupt", Kind::upgrade_page, "command = \"upgrade_page\"\nhang = \"no_interrupt\"", UNCHANGED},
      {"data out, block with reason 2", Kind::upgrade_page, "command = \"upgrade_page\"\nreason = 2", UNCHANGED},
      {"data out, asks for more", Kind::upgrade_page, "command = \"upgrade_page\"\nask_bytes = 40962", UNCHANGED},
      {"data out, rejected at once", Kind::upgrade_page, "command = \"upgrade_page\"\nreject = 0x50", 0x50},
      {"data out, status CHECK", Kind::upgrade_page, "command = \"upgrade_page\"\nerror = 0x24", 0x24},
      {"data out, good status after 512 bytes", Kind::upgrade_page,
       "command = \"upgrade_page\"\nfield = \"short_data_out\"", UNCHANGED},
      {"busy after the packet", Kind::inquiry, "command = \"inquiry\"\nhang = \"busy\"", UNCHANGED},
  };
  for (const FaultCase &c : cases) {
    support::TestPc pc(std::string("[[drive]]\nposition = 1\n[[drive.fault]]\n") + c.fault + "\n");
    take_over(1);
    load(c.kind);
    EXPECT_EQ(send_atapi_cmd(), 0) << c.name;
    EXPECT_EQ(errorcode, c.errorcode) << c.name;
    // Exactly one packet, so the engine doesn't repeat a failed command by itself.
    EXPECT_EQ(packets_sent(pc), 1) << c.name;
    EXPECT_EQ(cdrom_int, 0) << c.name;
    give_back(pc);
  }
}

// The three kinds run one after another on the same machine, so this also shows that each command
// leaves the drive and the engine ready for the next.
TEST(PacketEngine, GoodCommandsOfEachKind) {
  // A drive that interrupts when it wants the packet, and one that only
  // raises DRQ.
  for (const char *packet_interrupt : {"true", "false"}) {
    SCOPED_TRACE(packet_interrupt);
    support::TestPc pc(std::string("[[drive]]\nposition = 1\nrevision = \"2.31\"\npacket_interrupt = ") +
                       packet_interrupt + "\n");
    take_over(1);
    load(Kind::tray_out);
    EXPECT_EQ(send_atapi_cmd(), 1);
    EXPECT_EQ(errorcode, UNCHANGED);
    load(Kind::inquiry);
    EXPECT_EQ(send_atapi_cmd(), 1);
    EXPECT_EQ(byte_count_save, 38u);
    // From byte 8 an INQUIRY answer holds 8 characters of vendor, 16 of product and 4 of revision,
    // 28 together; the last four come from the machine file.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(receive_mem + 8), 28), "ATAPI   CD-R/RW         2.31");
    load(Kind::upgrade_page);
    EXPECT_EQ(send_atapi_cmd(), 1);
    EXPECT_EQ(byte_count_save, 40960u);  // data out leaves it alone
    EXPECT_EQ(errorcode, UNCHANGED);
    EXPECT_EQ(cdrom_int_flag, 0);
    give_back(pc);
  }
}

TEST(PacketEngine, ABusyDriveFailsTheNextCommandBeforeItsCommandByte) {
  support::TestPc pc("[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"tray_out\"\nhang = \"busy\"\n");
  take_over(1);
  load(Kind::tray_out);
  EXPECT_EQ(send_atapi_cmd(), 0);
  // Taken after the first command, which did write its A0; the search below must not find that
  // one.
  size_t from = trace_lines(pc).size();
  int32_t before = bios_ticks();
  load(Kind::inquiry);
  EXPECT_EQ(send_atapi_cmd(), 0);
  // The BIOS clock runs at about 18.2 ticks a second, so 2.0 s is 36.4 ticks and the wait ends on
  // the 37th.
  EXPECT_EQ(bios_ticks() - before, 37);  // the 2.0 s of the command phase
  std::vector<std::string> lines = trace_lines(pc);
  for (size_t i = from; i < lines.size(); i++) EXPECT_EQ(lines[i].find("command A0"), std::string::npos);
  EXPECT_EQ(errorcode, UNCHANGED);
  give_back(pc);
}

// Answers of the command phase the simulated drive would never give.
TEST(PacketEngine, CommandPhaseFailures) {
  struct Case {
    const char *name;
    void (*setup)(ScriptedDrive &);
    int32_t ticks;  // what the failure costs
    bool command_written;
  };
  const Case cases[] = {
      {"DRQ never clears", [](ScriptedDrive &d) { d.task_file().status = 0x58; }, 19, false},
      {"no answer to PACKET",
       [](ScriptedDrive &d) { d.on_packet_command = [](ScriptedDrive &s) { s.task_file().status = 0x80; }; }, 37, true},
      {"interrupt with reason 3",
       [](ScriptedDrive &d) {
         d.on_packet_command = [](ScriptedDrive &s) {
           s.task_file().status = 0x80;
           s.later(10 * host::kMicro, [&s] {
             s.task_file().status = 0x40;
             s.task_file().set_interrupt_reason(3);
             s.interrupt();
           });
         };
       },
       0, true},
      // A device that refuses PACKET, as an ATA disk does: no packet words
      // into a data port without DRQ, and no wait for a phase that never comes.
      {"interrupt with ERR and reason 1",
       [](ScriptedDrive &d) {
         d.on_packet_command = [](ScriptedDrive &s) {
           s.task_file().status = 0x80;
           s.later(10 * host::kMicro, [&s] {
             s.task_file().status = 0x51;
             s.task_file().error = 0x04;
             s.task_file().set_interrupt_reason(1);
             s.interrupt();
           });
         };
       },
       0, true},
  };
  for (const Case &c : cases) {
    support::TestPc pc("[[drive]]\nposition = 1\n");
    ScriptedDrive &drive = install(pc, 1);
    take_over(1);
    c.setup(drive);
    load(Kind::tray_out);
    int32_t before = bios_ticks();
    EXPECT_EQ(send_atapi_cmd(), 0) << c.name;
    EXPECT_EQ(bios_ticks() - before, c.ticks) << c.name;
    EXPECT_EQ(drive.packets(), 0u) << c.name;  // the packet never went out
    EXPECT_EQ(drive.commands(), c.command_written ? 1u : 0u) << c.name;
    EXPECT_EQ(drive.ignored().data_writes, 0u) << c.name;
    EXPECT_EQ(errorcode, UNCHANGED) << c.name;
    give_back(pc);
  }
}

// A data block announced with CHECK, or with zero bytes.
TEST(PacketEngine, DataBlockFailuresLeaveTheErrorCode) {
  // `reason`, `status` and `bytes` go straight into the task file. Reason 2 announces data to the
  // host and 0 data to the drive; status 0x59 is the normal 0x58 with the ERR bit added.
  struct Case {
    const char *name;
    Kind kind;
    uint8_t reason, status;
    uint16_t bytes;
  };
  const Case cases[] = {
      {"data in with CHECK", Kind::inquiry, 2, 0x59, 38},
      {"data in of zero bytes", Kind::inquiry, 2, 0x58, 0},
      {"data out with CHECK", Kind::upgrade_page, 0, 0x59, 40960},
      {"data out of zero bytes", Kind::upgrade_page, 0, 0x58, 0},
  };
  for (const Case &c : cases) {
    support::TestPc pc("[[drive]]\nposition = 1\n");
    ScriptedDrive &drive = install(pc, 1);
    take_over(1);
    // The registers are filled before the interrupt, because the engine reads them in response to
    // it. The error register holds 0x24 in all four cases, so an unchanged errorcode shows that a
    // refused block doesn't make the engine fetch it.
    drive.on_packet = [&c](ScriptedDrive &d, const ScriptedDrive::Packet &) {
      d.task_file().error = 0x24;
      d.task_file().set_interrupt_reason(c.reason);
      d.task_file().set_byte_count(c.bytes);
      d.task_file().status = c.status;
      d.interrupt();
    };
    load(c.kind);
    EXPECT_EQ(send_atapi_cmd(), 0) << c.name;
    EXPECT_EQ(errorcode, UNCHANGED) << c.name;
    give_back(pc);
  }
}

TEST(PacketEngine, StatusPhaseDecidesANoDataCommand) {
  for (uint8_t error : {uint8_t{0}, uint8_t{0x24}}) {
    support::TestPc pc("[[drive]]\nposition = 1\n");
    ScriptedDrive &drive = install(pc, 1);
    take_over(1);
    drive.on_packet = [error](ScriptedDrive &d, const ScriptedDrive::Packet &) {
      if (error)
        d.bad(1 * host::kMilli, error);
      else
        d.good(1 * host::kMilli);
    };
    load(Kind::tray_out);
    EXPECT_EQ(send_atapi_cmd(), error ? 0 : 1);
    EXPECT_EQ(errorcode, error ? error : UNCHANGED);
    ASSERT_EQ(drive.packets(), 1u);
    EXPECT_EQ(drive.last_packet()[0], 0x1B);
    EXPECT_EQ(drive.last_packet()[4], 0x02);
    give_back(pc);
  }
}

// Gives 1, 8, 15, 22 and so on, modulo 256. As 7 is odd, a value comes back only after 256 bytes,
// so a lost, doubled or swapped byte shows up in a comparison.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> data(n);
  for (size_t i = 0; i < n; i++) data[i] = static_cast<uint8_t>(i * 7 + 1);
  return data;
}

// The expected count is the 38 set by load(). With 40 bytes in blocks of 20, the first block is
// stored whole and 18 bytes of the second, giving 38; the engine still has to read the other two
// from the port for the command to end well. A shorter answer, such as 36, is a success too and
// just lowers the count.
TEST(PacketEngine, DataInCountIsTheSmallerOfExpectedAndReceived) {
  struct Case {
    size_t answer;
    uint32_t block;
    uint32_t count;
    size_t stored;
  };
  const Case cases[] = {
      {36, 40960, 36, 36},
      {38, 40960, 38, 38},
      {40, 20, 38, 38},     // two blocks of 20: the two extra bytes are dropped
      {37, 40960, 37, 37},  // odd: the last byte in one more word's low half
  };
  for (const Case &c : cases) {
    support::TestPc pc("[[drive]]\nposition = 1\n");
    ScriptedDrive &drive = install(pc, 1, c.block);
    take_over(1);
    std::vector<uint8_t> answer = pattern(c.answer);
    drive.on_packet = [&answer](ScriptedDrive &d, const ScriptedDrive::Packet &) { d.answer(answer); };
    load(Kind::inquiry);
    // A known filling beyond the answer, so that the loop below notices a byte stored past the
    // count. With 37 bytes, the unused high half of the 19th word must not reach byte 37.
    memset(receive_mem, 0xEE, 64);
    EXPECT_EQ(send_atapi_cmd(), 1) << c.answer;
    EXPECT_EQ(byte_count_save, c.count) << c.answer;
    EXPECT_EQ(memcmp(receive_mem, answer.data(), c.stored), 0) << c.answer;
    for (size_t i = c.stored; i < 64; i++) EXPECT_EQ(receive_mem[i], 0xEE) << c.answer << " byte " << i;
    give_back(pc);
  }
}

// A drive may skip the data phase and go directly to its status. byte_count_save must then be 0
// and not the 38 asked for, even when the command succeeds; otherwise a caller would take old
// buffer contents for an answer.
TEST(PacketEngine, DataInStraightToStatusCountsNothingFirst) {
  for (bool good : {true, false}) {
    support::TestPc pc("[[drive]]\nposition = 1\n");
    ScriptedDrive &drive = install(pc, 1);
    take_over(1);
    drive.on_packet = [good](ScriptedDrive &d, const ScriptedDrive::Packet &) {
      if (good)
        d.good(0);
      else
        d.bad(0, 0x54);
    };
    load(Kind::inquiry);
    EXPECT_EQ(send_atapi_cmd(), good ? 1 : 0);
    EXPECT_EQ(byte_count_save, 0u);
    EXPECT_EQ(errorcode, good ? UNCHANGED : 0x54);
    give_back(pc);
  }
}

TEST(PacketEngine, DataOutOfABankInOneBlockOrInSmallerOnes) {
  for (uint32_t block : {40960u, 4096u, 1000u}) {
    support::TestPc pc("[[drive]]\nposition = 1\n");
    ScriptedDrive &drive = install(pc, 1, block);
    take_over(1);
    drive.on_packet = [](ScriptedDrive &d, const ScriptedDrive::Packet &) { d.take(40960, 1 * host::kSecond); };
    load(Kind::upgrade_page);
    std::vector<uint8_t> bank = pattern(40960);
    memcpy(receive_mem, bank.data(), bank.size());
    dos_printf("downloading firmware");
    ShowStatics(1);
    SpinnerWatch watch(pc);
    EXPECT_EQ(send_atapi_cmd(), 1) << block;
    EXPECT_EQ(drive.received, bank) << block;
    int blocks = 0;
    for (const std::string &line : trace_lines(pc))
      if (line.rfind("dev1 data out block", 0) == 0) blocks++;
    EXPECT_EQ(blocks, static_cast<int>((40960 + block - 1) / block)) << block;
    // While blocks are asked for the remaining count is no multiple of 500:
    // the spinner turns only once the drive works on the whole bank, then
    // on every 2-tick pass until its status.
    ASSERT_FALSE(watch.steps().empty()) << block;
    // (the drive takes the bank a few microseconds after the last word)
    EXPECT_GE(watch.steps().front(), drive.received_at - 100 * host::kMicro) << block;
    EXPECT_GE(watch.steps().size(), 8u) << block;
    EXPECT_LE(watch.steps().size(), 10u) << block;
    for (size_t i = 1; i < watch.steps().size(); i++) {
      host::Nanos gap = watch.steps()[i] - watch.steps()[i - 1];
      EXPECT_GE(gap, 50 * host::kMilli);
      EXPECT_LE(gap, 120 * host::kMilli);
    }
    EXPECT_EQ(byte_count_save, 40960u);
    give_back(pc);
  }
}

// 41 bytes need 21 words, the last of them half used. The buffer holds a 42nd pattern byte, so the
// drive would receive something recognisable if the engine sent one byte too many.
TEST(PacketEngine, OddDataOutSendsTheLastByteInALowHalf) {
  support::TestPc pc("[[drive]]\nposition = 1\n");
  ScriptedDrive &drive = install(pc, 1);
  take_over(1);
  drive.on_packet = [](ScriptedDrive &d, const ScriptedDrive::Packet &) { d.take(41, 0); };
  load(Kind::upgrade_page);
  // Replaces the 40960 from load(); the packet still names the full length, so the engine must go
  // by this count.
  byte_count_save = 41;
  std::vector<uint8_t> data = pattern(42);
  memcpy(receive_mem, data.data(), data.size());
  EXPECT_EQ(send_atapi_cmd(), 1);
  data.resize(41);
  EXPECT_EQ(drive.received, data);
  give_back(pc);
}

TEST(PacketEngine, TheFirstDataOutBlockMustComeWithinOnePass) {
  struct Case {
    host::Nanos ask_after;
    int result;
  };
  for (const Case &c : {Case{50 * host::kMilli, 1}, Case{150 * host::kMilli, 0}}) {
    support::TestPc pc("[[drive]]\nposition = 1\n");
    ScriptedDrive &drive = install(pc, 1);
    take_over(1);
    drive.on_packet = [&c](ScriptedDrive &d, const ScriptedDrive::Packet &) {
      d.task_file().status = 0x80;
      d.later(c.ask_after, [&d] { d.take(40960, 0); });
    };
    load(Kind::upgrade_page);
    EXPECT_EQ(send_atapi_cmd(), c.result) << c.ask_after;
    EXPECT_EQ(errorcode, UNCHANGED);
    give_back(pc);
  }
}

TEST(PacketEngine, AnUnknownDataPhaseKindIsAConfigurationError) {
  support::TestPc pc("[[drive]]\nposition = 1\n");
  take_over(1);
  load(Kind::tray_out);
  // Set after load(), which would put a valid kind back. The engine looks at the kind only once
  // the packet is out, so the drive has received a command although the call fails.
  cur_io_type = 5;
  EXPECT_EQ(send_atapi_cmd(), 0);
  EXPECT_EQ(packets_sent(pc), 1);  // the packet went out first
  EXPECT_EQ(pc.row(1), "Error in Configure !!");
  // The message ends its line, leaving the cursor on the row below.
  EXPECT_EQ(wherey(), 2);
  EXPECT_EQ(errorcode, UNCHANGED);
  give_back(pc);
}

}  // namespace
