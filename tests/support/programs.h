// Host programs run by the tests that drive the targets from outside
// (emulators, the simulated PC as a program), and what they leave in files.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace support {

std::string read_file(const std::filesystem::path &path);
void write_file(const std::filesystem::path &path, const std::string &text);
// The program's full path from PATH, or empty.
std::string find_in_path(const std::string &name);

// Starts a program in `cwd` with extra environment, standard input from `in`
// (or empty), standard output to `out` (or nowhere) and standard error to
// `err` (or the test's). Returns its process id, or -1.
pid_t start(const std::vector<std::string> &argv, const std::filesystem::path &cwd,
            const std::map<std::string, std::string> &env, const std::filesystem::path &out = {},
            const std::filesystem::path &in = {}, const std::filesystem::path &err = {});
// The exit status of a started program, or -1.
int wait_for(pid_t pid);
// Starts a program and waits for it.
int run(const std::vector<std::string> &argv, const std::filesystem::path &cwd,
        const std::map<std::string, std::string> &env, const std::filesystem::path &out = {},
        const std::filesystem::path &in = {}, const std::filesystem::path &err = {});

// A transcript without what may differ between two PCs running the same
// scenario: the program's own path (becomes PROGRAM), carriage returns and
// elapsed times.
std::string normalise(const std::string &text, const std::string &program);

}  // namespace support
