// Runs of cdrwflash-sg-fake set against the simulated PC's runs of the same
// machine file: the lines that differ only by how long a wait took made
// alike, and the errorcode the kernel's answer gives put in place.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "faults/fault_run.h"

namespace faults {

extern const char kSgProgram[];

// Spinner characters and elapsed times depend on how long each wait took.
std::vector<std::string> normalised(const std::vector<std::string> &lines);

// The sim's "errorcode = XX" with the sg program's value in its place.
std::vector<std::string> with_errorcode(std::vector<std::string> lines, uint8_t sim, uint8_t sg);

void expect_same_transcript(const RunResult &sim, const RunResult &sg);

}  // namespace faults
