/*
 * Drives a private tmux server by building shell command lines and running them through
 * std::system or popen. The constructor starts a detached session named run, and the other methods
 * reach it through the same socket name. A caller waits with wait_done or wait_for before lines(),
 * since a capture shows only what has been drawn so far.
 */
#include "terminal/tmux_pane.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace terminal_test {

namespace {

// A failed popen gives the same empty string as a command that prints nothing; the exit status is
// dropped.
std::string output_of(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// Together with the process id it gives each pane its own socket, so tests running in parallel
// don't share a server.
int next_pane = 0;

}  // namespace

// A quote closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shell_word(const std::string &text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

TmuxPane::TmuxPane(int width, int height, const std::string &command)
    : socket_("cdrwflash-test-" + std::to_string(getpid()) + "-" + std::to_string(next_pane++)) {
  std::string done = tmux() + " wait-for -S done";
  // The semicolons signal done even when the command fails; the sleep then keeps the pane open to
  // be read.
  std::string run = command + "; " + done + "; sleep 600";
  std::system((tmux() + " new-session -d -s run -x " + std::to_string(width) + " -y " + std::to_string(height) + " " +
               shell_word(run))
                  .c_str());
}

TmuxPane::~TmuxPane() { std::system((tmux() + " kill-server 2>/dev/null").c_str()); }

// No configuration of the user's, and none of an enclosing tmux.
std::string TmuxPane::tmux() const { return "env -u TMUX tmux -f /dev/null -L " + socket_; }

bool TmuxPane::wait_done(int seconds) {
  // tmux remembers a signal sent before anyone waits, so a command that has already ended is not
  // missed.
  return std::system(("timeout " + std::to_string(seconds) + " " + tmux() + " wait-for done").c_str()) == 0;
}

bool TmuxPane::wait_for(const std::string &text, int seconds, int times) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    std::string shown = output_of(tmux() + " capture-pane -p -S - -t run");
    int found = 0;
    // Matches may overlap, but text the terminal has wrapped over two rows is not found.
    for (size_t at = shown.find(text); at != std::string::npos; at = shown.find(text, at + 1)) ++found;
    if (found >= times) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void TmuxPane::type_line(const std::string &text) {
  // With -l the text is typed literally, never read as a key name; Enter is sent separately as a
  // key.
  std::system(
      (tmux() + " send-keys -t run -l " + shell_word(text) + " && " + tmux() + " send-keys -t run Enter").c_str());
}

void TmuxPane::resize(int width, int height) {
  std::system((tmux() + " resize-window -t run -x " + std::to_string(width) + " -y " + std::to_string(height)).c_str());
}

std::vector<std::string> TmuxPane::lines() {
  std::istringstream in(output_of(tmux() + " capture-pane -p -S - -E - -t run"));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  while (!out.empty() && out.back().find_first_not_of(' ') == std::string::npos) out.pop_back();
  return out;
}

}  // namespace terminal_test
