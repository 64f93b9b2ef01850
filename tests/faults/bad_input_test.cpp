// Malformed input to the two readers a user feeds by hand: the machine file
// (refused before the program starts: nothing on standard output, one line
// on standard error, status 2) and the image tool's files (status 1, a
// message, no output file and no temporary left behind).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "faults/fault_run.h"

namespace fs = std::filesystem;

namespace faults {
namespace {

struct BadMachine {
  const char *name;
  std::string text;
  const char *message;  // what the line holds after "cdrwflash: " (and the file's name, for a place)
};

void PrintTo(const BadMachine &c, std::ostream *os) { *os << c.name; }

const BadMachine kBadMachines[] = {
    {"field_unknown", "[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"inquiry\"\nfield = \"wobble\"\n",
     "5:9: unknown field fault 'wobble'"},
    {"field_not_text", "[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"inquiry\"\nfield = 3\n",
     "5:9: 'field' must be a string"},
    {"field_value_out_of_range",
     "[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"inquiry\"\nfield = \"float\"\nvalue = 256\n",
     "6:9: 'value' must be an integer from 0 to 255 for 'float'"},
    {"field_value_where_none_is_taken",
     "[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"inquiry\"\nfield = \"odd_block\"\nvalue = 1\n",
     "6:9: field fault 'odd_block' takes no 'value'"},
    {"value_without_field", "[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"inquiry\"\nerror = 1\nvalue = 1\n",
     "6:9: 'value' is for field faults only"},
    {"packet_without_field", "[[drive]]\nposition = 1\n[[drive.fault]]\npacket = 3\nerror = 1\n",
     "4:10: 'packet' is for field faults only"},
    {"packet_zero", "[[drive]]\nposition = 1\n[[drive.fault]]\npacket = 0\nfield = \"zero_block\"\n",
     "4:10: 'packet' must be an integer from 1 to 1000000"},
    {"no_packet_drq_by_command",
     "[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"tray_out\"\nfield = \"no_packet_drq\"\n",
     "5:9: 'no_packet_drq' needs 'packet'"},
    {"field_and_error",
     "[[drive]]\nposition = 1\n[[drive.fault]]\ncommand = \"inquiry\"\nfield = \"zero_block\"\nerror = 1\n",
     "3:1: a fault needs exactly one of"},
    {"field_without_selector", "[[drive]]\nposition = 1\n[[drive.fault]]\nfield = \"zero_block\"\n",
     "3:1: a fault needs 'command'"},
    // Bytes no text editor should leave, each refused on one line.
    {"invalid_utf8", "[[drive]]\nposition = 1\nvendor = \"\xC3\x28\"\n", "3:"},
    {"nul_byte", std::string("[[drive]]\nposition = 1\x00\n", 24), "2:"},
    {"control_character", "[[drive]]\nposition = 1\nvendor = \"A\x01\"\n", "3:"},
    {"newline_where_a_value_goes", "[pc]\nmaster_mask = +i\nslave_mask = 1\n", "2:"},
    {"unterminated_string", "[[drive]]\nposition = 1\nvendor = \"ATAPI\n", "3:"},
    {"deep_nesting", "a = " + std::string(2000, '[') + std::string(2000, ']') + "\n", "1:"},
    {"key_holding_a_line_end", "\"a\\nb\" = 1\n", "1:1: unknown key 'a\\nb' in the machine file"},
    // A state file that would be read for ever, or is no file at all.
    {"state_a_device", "[[drive]]\nposition = 1\nstate = \"/dev/zero\"\n",
     "/dev/zero: the drive's state file is not a file"},
    {"state_a_folder", "[[drive]]\nposition = 1\nstate = \"/tmp\"\n", "/tmp: the drive's state file is not a file"},
    {"huge_integer", "[pc]\nmaster_mask = 99999999999999999999999\n", "2:"},
};

class MachineFileBadInput : public ::testing::TestWithParam<BadMachine> {};

TEST_P(MachineFileBadInput, RefusedBeforeTheProgramStartsOnOneLine) {
  const BadMachine &c = GetParam();
  Workspace ws;
  RunResult run = run_subprocess(c.text, {ws.example()});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "");
  const bool placed = c.message[0] >= '0' && c.message[0] <= '9';
  const std::string head = std::string("cdrwflash: ") + (placed ? "subprocess-machine.toml:" : "") + c.message;
  EXPECT_EQ(run.errors.compare(0, head.size(), head), 0) << run.errors;
  ASSERT_FALSE(run.errors.empty());
  EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "more than one line: " << run.errors;
}

std::string bad_machine_name(const ::testing::TestParamInfo<BadMachine> &p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Refused, MachineFileBadInput, ::testing::ValuesIn(kBadMachines), bad_machine_name);

// A drive state that cannot be saved: the run goes as it goes, then the
// simulated PC says so on one line and ends with 2, so a rehearsal never
// looks as if the drive kept its new firmware. (The path is the one the
// machine file names, taken from the machine file's folder.)
TEST(DriveState, ThatCannotBeSavedEndsTheRunWith2) {
  Workspace ws;
  RunResult run = run_subprocess("[[drive]]\nposition = 1\nstate = \"nowhere/drive.state\"\n", {ws.example()});
  EXPECT_TRUE(tail_matches(
      run.lines, {"New firmware upgrade successfully.", "Elapsed time spent:*", "Please restart your computer."}))
      << show_tail(run.lines, 4);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.errors, "cdrwflash: ./nowhere/drive.state: the drive's state could not be saved\n");
  EXPECT_FALSE(fs::exists("nowhere"));
}

// The image tool, given folders where files belong: refused, nothing made.
struct BadToolRun {
  const char *name;
  std::vector<std::string> args;  // "@" is the test's folder
};

void PrintTo(const BadToolRun &c, std::ostream *os) { *os << c.name; }

const BadToolRun kBadToolRuns[] = {
    {"show_a_folder", {"show", "@/folder"}},
    {"embed_a_folder_as_image", {"embed", "@/program", "--image", "@/folder", "-o", "@/out"}},
    {"embed_into_a_folder", {"embed", "@/program", "--image", "@/image.bin", "-o", "@/folder"}},
    {"make_image_over_a_folder", {"make-image", "--agid", "1.00 ", "-o", "@/folder"}},
    {"make_service_over_a_folder", {"make-service", "-o", "@/folder"}},
    {"embed_an_empty_image", {"embed", "@/program", "--image", "@/empty", "-o", "@/out"}},
};

class ImageToolBadInput : public ::testing::TestWithParam<BadToolRun> {};

TEST_P(ImageToolBadInput, RefusedWithStatus1AndNothingMade) {
  Workspace ws;
  fs::create_directory("folder");
  std::ofstream("empty").close();
  {
    std::ofstream program("program", std::ios::binary);
    program << std::string(4000, '\x90');
  }
  fs::copy_file(ws.example(), "image.bin");
  std::string command = "'" + std::string(CDRW_BUILD_DIR) + "/cdrw-image'";
  for (std::string a : GetParam().args) {
    if (!a.empty() && a[0] == '@') a = ws.path() + a.substr(1);
    command += " '" + a + "'";
  }
  command += " >out.txt 2>err.txt";
  int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  std::ifstream err("err.txt");
  std::string message;
  std::getline(err, message);
  EXPECT_EQ(message.rfind("cdrw-image: ", 0), 0u) << message;
  EXPECT_FALSE(fs::exists("out"));
  EXPECT_TRUE(fs::is_directory("folder"));
  EXPECT_TRUE(fs::is_empty("folder"));
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(ws.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"empty", "err.txt", "example.bin", "folder", "image.bin", "out.txt",
                                             "program", "service.bin"}));
}

std::string bad_tool_name(const ::testing::TestParamInfo<BadToolRun> &p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Refused, ImageToolBadInput, ::testing::ValuesIn(kBadToolRuns), bad_tool_name);

}  // namespace
}  // namespace faults
