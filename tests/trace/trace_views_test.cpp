// cdrw-trace's views of a default upgrade's bus trace, each checked by a
// reader that is not ours: nlohmann's JSON parser, gtkwave's vcd2fst (and
// fst2vcd back), xmllint. The fixture test trace.default_upgrade leaves the
// trace and the views in CDRW_TRACE_WORK; those of failing examples are in
// folders beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string work() {
  const char *dir = std::getenv("CDRW_TRACE_WORK");
  return dir ? dir : "";
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Outcome {
  int status = -1;
  std::string out;
};

// Runs a shell command line; standard output is kept.
Outcome run(const std::string &command) {
  Outcome r;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

int count_lines(const std::string &text, const std::string &part) {
  int n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos;
  return n;
}

class DefaultUpgradeViews : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(work().empty()) << "CDRW_TRACE_WORK not set: run through ctest";
    trace_ = read_file(work() + "/trace");
    ASSERT_FALSE(trace_.empty());
  }
  std::string trace_;
};

using Json = nlohmann::json;

std::vector<Json> slices(const Json &events, const std::string &category) {
  std::vector<Json> out;
  for (const Json &e : events)
    if (e["ph"] == "X" && e["cat"] == category) out.push_back(e);
  return out;
}

TEST_F(DefaultUpgradeViews, JsonHoldsEveryCommandWithItsPhasesAndBanks) {
  Json doc = Json::parse(read_file(work() + "/trace.json"));  // throws on malformed JSON
  const Json &events = doc.at("traceEvents");

  std::vector<Json> commands = slices(events, "command");
  EXPECT_EQ(static_cast<int>(commands.size()), count_lines(trace_, " command ") - count_lines(trace_, "ignored"));
  std::map<std::string, int> kinds;
  for (const Json &c : commands) {
    std::string name = c["name"];
    kinds[name.substr(0, name.find(" bank "))]++;
  }
  // Detection (the disk's and the drive's reset, INQUIRY per stage), the
  // checks before each download, the laser adjustment polled once a second
  // for 25 s, the tray out and in, seven banks in each of two downloads.
  std::map<std::string, int> expected = {{"DEVICE RESET", 2}, {"INQUIRY", 5}, {"MODE SENSE", 2},
                                         {"MODE SELECT", 14}, {"EJECT", 2},   {"LASER ADJUSTMENT", 27}};
  EXPECT_EQ(kinds, expected);
  for (const Json &c : commands) {
    EXPECT_TRUE(c["args"].contains("result")) << c;
    if (c["tid"] == 1) {
      EXPECT_EQ(c["args"]["result"], "ok") << c;
    }
    if (c["name"] == "INQUIRY") {
      EXPECT_EQ(c["args"]["packet"], "12 00 00 00 26 00 00 00 00 00 00 00");
      EXPECT_EQ(c["args"]["errorcode"], "0x00");
    }
  }

  // Each download holds banks 0-5 and 0xFF, in order, as bank slices.
  std::vector<Json> downloads = slices(events, "download");
  ASSERT_EQ(downloads.size(), 2u);
  for (const Json &d : downloads) {
    std::vector<std::string> banks;
    for (const Json &c : commands)
      if (c["tid"] == d["tid"] && c["args"].contains("bank") && c["ts"] >= d["ts"] &&
          c["ts"].get<long long>() + c["dur"].get<long long>() <= d["ts"].get<long long>() + d["dur"].get<long long>())
        banks.push_back(c["args"]["bank"]);
    std::vector<std::string> wanted = {"0x00", "0x01", "0x02", "0x03", "0x04", "0x05", "0xFF"};
    EXPECT_EQ(banks, wanted);
    EXPECT_EQ(d["args"]["banks"], Json(wanted));
  }

  // Nesting: on every track, slices either hold one another or are apart;
  // every phase lies inside a command.
  std::map<int, std::vector<std::pair<long long, long long>>> tracks;
  for (const Json &e : events)
    if (e["ph"] == "X") tracks[e["tid"]].push_back({e["ts"], e["ts"].get<long long>() + e["dur"].get<long long>()});
  for (auto &[tid, spans] : tracks) {
    std::sort(spans.begin(), spans.end(),
              [](auto a, auto b) { return a.first != b.first ? a.first < b.first : a.second > b.second; });
    std::vector<std::pair<long long, long long>> open;
    for (auto s : spans) {
      EXPECT_LE(s.first, s.second);
      while (!open.empty() && open.back().second <= s.first) open.pop_back();
      if (!open.empty()) {
        EXPECT_LE(s.second, open.back().second) << "track " << tid << " slice at " << s.first;
      }
      open.push_back(s);
    }
  }
  int phases_outside = 0;
  for (const Json &p : slices(events, "phase")) {
    bool inside = std::any_of(commands.begin(), commands.end(), [&](const Json &c) {
      return c["tid"] == p["tid"] && c["ts"] <= p["ts"] &&
             p["ts"].get<long long>() + p["dur"].get<long long>() <=
                 c["ts"].get<long long>() + c["dur"].get<long long>();
    });
    phases_outside += !inside;
  }
  EXPECT_EQ(phases_outside, 0);

  // Instant events: every interrupt delivered, every mask change.
  int interrupts = 0, masks = 0;
  for (const Json &e : events) {
    if (e["ph"] != "i") continue;
    interrupts += e["cat"] == "interrupt";
    masks += e["cat"] == "mask";
  }
  EXPECT_EQ(interrupts, count_lines(trace_, "interrupt irq"));
  EXPECT_EQ(masks, count_lines(trace_, " mask "));
}

TEST_F(DefaultUpgradeViews, VcdReadsBackThroughGtkwave) {
  std::string vcd = work() + "/trace.vcd", fst = work() + "/trace.fst";
  std::remove(fst.c_str());
  Outcome to_fst = run(std::string(VCD2FST) + " -v '" + vcd + "' -f '" + fst + "' 2>&1");
  ASSERT_EQ(to_fst.status, 0) << to_fst.out;
  Outcome back = run(std::string(FST2VCD) + " '" + fst + "' 2>&1");
  ASSERT_EQ(back.status, 0);
  for (const char *name :
       {"irq14", "irq15", "ide0_bsy", "ide0_drq", "ide1_bsy", "ide1_drq", "master_mask", "slave_mask"})
    EXPECT_NE(back.out.find(std::string(" ") + name + " $end"), std::string::npos) << name << "\n"
                                                                                   << back.out.substr(0, 800);
  // gtkwave saw every rise of IRQ 14 (the first variable, '!').
  EXPECT_EQ(count_lines(back.out, "1!"), count_lines(trace_, "intrq raised (irq 14)"));
}

TEST_F(DefaultUpgradeViews, SvgIsWellFormedWithABoxPerCommand) {
  std::string svg = work() + "/trace.svg";
  Outcome lint = run(std::string(XMLLINT) + " --noout '" + svg + "' 2>&1");
  ASSERT_EQ(lint.status, 0) << lint.out;
  Outcome boxes =
      run(std::string(XMLLINT) + " --xpath \"count(//*[local-name()='rect'][@class='command'])\" '" + svg + "'");
  ASSERT_EQ(boxes.status, 0);
  EXPECT_EQ(std::stoi(boxes.out), count_lines(trace_, " command ") - count_lines(trace_, "ignored"));
  Outcome labels =
      run(std::string(XMLLINT) + " --xpath \"count(//*[local-name()='text'][@class='banks'])\" '" + svg + "'");
  EXPECT_EQ(std::stoi(labels.out), 2);
}

TEST_F(DefaultUpgradeViews, SummaryCountsCommandsAndTimedOutWaits) {
  Outcome r = run(std::string(CDRW_TRACE) + " '" + work() + "/trace' --summary");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("MODE SELECT                   14"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("LASER ADJUSTMENT              27"), std::string::npos) << r.out;
  // While each flash is written the program waits 0.1 s at a time.
  EXPECT_NE(r.out.find("IRQ 14, in MODE SELECT bank FF"), std::string::npos) << r.out;
}

// Runs that fail show it: a CHECK with the errorcode the program reads, a
// command the drive never answered.
TEST(FailedRunViews, ResultAndErrorcodeOfTheFailingCommand) {
  ASSERT_FALSE(work().empty());
  std::string dir = work() + "/..";
  Json flash = Json::parse(read_file(dir + "/flash-fails/trace.json"));
  std::vector<Json> banks;
  for (const Json &c : slices(flash.at("traceEvents"), "command"))
    if (c["name"] == "MODE SELECT bank FF") banks.push_back(c);
  ASSERT_EQ(banks.size(), 2u);
  EXPECT_EQ(banks[0]["args"]["result"], "ok");
  EXPECT_EQ(banks[1]["args"]["result"], "check");
  EXPECT_EQ(banks[1]["args"]["status"], "0x51");
  EXPECT_EQ(banks[1]["args"]["errorcode"], "0x31");
  Outcome red =
      run(std::string(XMLLINT) + " --xpath \"count(//*[local-name()='rect'][@class='command'][@fill='#e53935'])\" '" +
          dir + "/flash-fails/trace.svg'");
  EXPECT_EQ(std::stoi(red.out), 1);

  // The stuck device's reset: no status, ended when detection went on.
  std::string summary = read_file(dir + "/stuck-drive/summary");
  EXPECT_NE(summary.find("DEVICE RESET              3.000105    3.000099  1 primary slave"), std::string::npos)
      << summary;
}

// Anything that is not a bus trace is refused with one line and status 1.
TEST(TraceInput, NotATraceIsRefusedWithOneLine) {
  std::string dir = work();
  ASSERT_FALSE(dir.empty());
  struct Case {
    const char *name;
    std::string content;
  };
  const Case cases[] = {
      {"empty", ""},
      {"transcript", "CDRW Firmware Upgrade program (V5.0)\nDetecting CDRW drives\n"},
      {"no-power-on", "     0.000000 out 1F6 A0\n"},
      {"stamp-cut", "     0.000000 power on: masks B8 8F\n     0.0001 out 1F6 A0\n"},
      {"time-backwards", "     1.000000 power on: masks B8 8F\n     0.500000 out 1F6 A0\n"},
      {"binary", std::string("\x7f"
                             "ELF\x02\x01\x01\0\0\0",
                             10)},
  };
  for (const Case &c : cases) {
    std::string file = dir + "/bad-" + c.name;
    std::ofstream(file, std::ios::binary) << c.content;
    Outcome r = run(std::string(CDRW_TRACE) + " '" + file + "' --summary --json '" + file + ".json' 2>&1");
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.name << ": " << r.out;
    EXPECT_EQ(r.out.rfind("cdrw-trace: " + file + ": not a bus trace", 0), 0u) << c.name << ": " << r.out;
    EXPECT_FALSE(std::ifstream(file + ".json").good()) << c.name << ": no view written";
  }
  // A good trace but no view asked for, or no trace named.
  for (const std::string &args : {"'" + dir + "/trace'", std::string("--summary")}) {
    Outcome r = run(std::string(CDRW_TRACE) + " " + args + " 2>&1");
    EXPECT_EQ(r.status, 1) << args << ": " << r.out;
  }
}

}  // namespace
