/*
 * Runs host programs by fork and exec and handles the files they read and leave. `start` returns
 * in the parent at once, `wait_for` reaps the child and reduces its end to one number, and `run`
 * chains the two. Output sent to a file can then be loaded with `read_file` and passed through
 * `normalise` before transcripts are compared.
 */
#include "support/programs.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace support {

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string find_in_path(const std::string &name) {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    fs::path candidate = fs::path(dir) / name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

pid_t start(const std::vector<std::string> &argv, const fs::path &cwd,
            const std::map<std::string, std::string> &env, const fs::path &out, const fs::path &in,
            const fs::path &err) {
  pid_t pid = fork();
  // A failed fork also returns here, and `wait_for` passes its -1 on. Everything below runs in the
  // child, which must end in exec or `_exit` so that it never returns into the test's code.
  if (pid != 0) return pid;
  // Done before the opens, so relative `in`, `out` and `err` paths are taken from `cwd`.
  if (chdir(cwd.c_str()) != 0) _exit(126);
  for (const auto &[key, value] : env) setenv(key.c_str(), value.c_str(), 1);
  dup2(open(in.empty() ? "/dev/null" : in.c_str(), O_RDONLY), 0);
  dup2(open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
  if (!err.empty()) dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
  std::vector<char *> args;
  for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

int wait_for(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  // A child killed by a signal has no exit status and gives -1, like a failed fork or wait.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run(const std::vector<std::string> &argv, const fs::path &cwd,
        const std::map<std::string, std::string> &env, const fs::path &out, const fs::path &in,
        const fs::path &err) {
  return wait_for(start(argv, cwd, env, out, in, err));
}

std::string normalise(const std::string &text, const std::string &program) {
  std::string out;
  for (char ch : text)
    if (ch != '\r') out += ch;
  // An empty `program` is skipped because an empty string is found at every position.
  for (size_t at = 0; !program.empty() && (at = out.find(program, at)) != std::string::npos;)
    out.replace(at, program.size(), "PROGRAM");
  static const std::regex elapsed("Elapsed time spent:[0-9.]+ sec");
  return std::regex_replace(out, elapsed, "Elapsed time spent:TIME sec");
}

}  // namespace support
