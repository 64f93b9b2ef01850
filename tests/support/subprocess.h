// Files and child processes for the tests that run whole programs and
// emulators: header-only, so a test program needs no simulated PC for it.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace support {

inline std::string read_file(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::filesystem::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string find_in_path(const std::string &name) {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Starts a program in `cwd` with extra environment, standard input from `in`
// (or empty), standard output to `out` (or nowhere) and standard error to
// `err` (or the test's). Returns its process id, or -1.
inline pid_t start(const std::vector<std::string> &argv, const std::filesystem::path &cwd,
                   const std::map<std::string, std::string> &env, const std::filesystem::path &out = {},
                   const std::filesystem::path &in = {}, const std::filesystem::path &err = {}) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(cwd.c_str()) != 0) _exit(126);
  for (const auto &[key, value] : env) setenv(key.c_str(), value.c_str(), 1);
  int input = open(in.empty() ? "/dev/null" : in.c_str(), O_RDONLY);
  dup2(input, 0);
  int fd = open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 1);
  if (!err.empty()) dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
  std::vector<char *> args;
  for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// The exit status of a started program, or -1.
inline int wait_for(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program as `start` does and waits for it. Returns its exit status, or -1.
inline int run(const std::vector<std::string> &argv, const std::filesystem::path &cwd,
               const std::map<std::string, std::string> &env, const std::filesystem::path &out = {},
               const std::filesystem::path &in = {}, const std::filesystem::path &err = {}) {
  return wait_for(start(argv, cwd, env, out, in, err));
}

// What may differ between two PCs that run the same scenario: the program's
// own name (becomes PROGRAM), carriage returns, and elapsed times.
inline std::string normalise(const std::string &text, const std::string &program) {
  std::string out;
  for (char ch : text)
    if (ch != '\r') out += ch;
  for (size_t at = 0; !program.empty() && (at = out.find(program, at)) != std::string::npos;)
    out.replace(at, program.size(), "PROGRAM");
  static const std::regex elapsed("Elapsed time spent:[0-9.]+ sec");
  return std::regex_replace(out, elapsed, "Elapsed time spent:TIME sec");
}

}  // namespace support
