// Firmware files that must not get past the point of no return (the service
// firmware's first bank): each run ends before the drive gets its first
// MODE SENSE or MODE SELECT, with the line the failure prints and status 1,
// and the drive's state file as it was. The same table for every program
// that runs on the simulated drives.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "faults/fault_run.h"
#include "platform/drives/atapi_firmware.h"

namespace faults {

struct BadFile {
  const char *name;
  // Spoils the files of the workspace (the example image is example.bin);
  // returns the [pc] lines of the machine file.
  std::string (*make)(Workspace &ws);
  std::vector<std::string> tail;  // the transcript's last lines
};

inline void PrintTo(const BadFile &b, std::ostream *os) { *os << b.name; }

inline const std::vector<std::string> kReadError = {"Read file error"};
inline const std::vector<std::string> kSumWrong = {"The firmware check sum is not correct.",
                                                   "New firmware upgrade fail.", "Please restart your computer."};

inline const BadFile kBadFiles[] = {
    {"image_of_1000_bytes",
     [](Workspace &) { return std::filesystem::resize_file("example.bin", 1000), std::string(); }, kReadError},
    {"image_of_200000_bytes",
     [](Workspace &) { return std::filesystem::resize_file("example.bin", 200000), std::string(); }, kReadError},
    {"image_one_byte_longer",
     [](Workspace &) { return std::filesystem::resize_file("example.bin", 262145), std::string(); }, kReadError},
    // Its first 262144 bytes are the image.
    {"image_of_10_mb",
     [](Workspace &) { return std::filesystem::resize_file("example.bin", 10u << 20), std::string(); }, kReadError},
    {"image_with_one_byte_changed",
     [](Workspace &ws) {
       std::filesystem::rename(ws.spoiled("example.bin", "spoiled.bin", 4), "example.bin");
       return std::string();
     },
     kSumWrong},
    {"image_with_its_last_byte_changed",
     [](Workspace &) {
       std::fstream f("example.bin", std::ios::in | std::ios::out | std::ios::binary);
       f.seekp(262143);
       f.put('\x5A');
       return std::string();
     },
     kSumWrong},
    {"image_unreadable_from_bank_6",
     [](Workspace &) { return std::string("unreadable_file = \"example.bin\"\nunreadable_from = 250000\n"); },
     kReadError},
    {"service_bin_with_a_wrong_sum", [](Workspace &ws) { return ws.spoil_service(), std::string(); }, kSumWrong},
    {"service_bin_short",
     [](Workspace &) { return std::filesystem::resize_file("service.bin", 262143), std::string(); }, kReadError},
    {"service_bin_long", [](Workspace &) { return std::filesystem::resize_file("service.bin", 300000), std::string(); },
     kReadError},
    {"service_bin_unreadable_from_byte_1",
     [](Workspace &) { return std::string("unreadable_file = \"service.bin\"\nunreadable_from = 1\n"); }, kReadError},
    {"service_bin_missing",
     [](Workspace &) { return std::filesystem::remove("service.bin"), std::string(); },
     {"Open file: service.bin error"}},
};

// Runs `program` (the simulated PC, or another program on its drives, with
// `environment` added) with the bad file of `b` and checks that it stopped
// in time.
inline void expect_stopped_before_the_first_bank(const BadFile &b, const std::string &program,
                                                 const std::string &environment = "") {
  Workspace ws;
  ws.example();
  const std::string pc = b.make(ws);
  const std::string as_it_was = sim::Firmware::state_text(sim::FirmwareRole::normal, "1.00");
  std::ofstream("drive.state", std::ios::binary) << as_it_was;
  RunResult run =
      run_subprocess(default_pc_with("", "state = \"drive.state\"\n", pc), {"example.bin"}, program, environment);
  EXPECT_TRUE(tail_matches(run.lines, b.tail)) << show_tail(run.lines, 6);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(trace_lines(run.trace, " packet 5A ").empty()) << "MODE SENSE sent";
  EXPECT_TRUE(trace_lines(run.trace, " packet 55 ").empty()) << "MODE SELECT sent";
  EXPECT_FALSE(trace_lines(run.trace, " packet 12 ").empty()) << "the drive was never found";
  EXPECT_EQ(file_bytes("drive.state"), as_it_was);
}

}  // namespace faults
