// A tmux server of the test's own (no terminal needed): one detached pane
// of a given size running a shell command, read back with its history.
#pragma once
#include <string>
#include <vector>

namespace terminal_test {

class TmuxPane {
 public:
  TmuxPane(int width, int height, const std::string &command);
  ~TmuxPane();
  TmuxPane(const TmuxPane &) = delete;
  TmuxPane &operator=(const TmuxPane &) = delete;

  // Waits (at most `seconds` of real time) for the command to end.
  bool wait_done(int seconds);
  // Polls the pane and its history until they show `text` `times` times.
  bool wait_for(const std::string &text, int seconds, int times = 1);
  // Types `text` and Enter, as the user would.
  void type_line(const std::string &text);
  void resize(int width, int height);
  // Every line of the history and the pane, trailing blank lines removed.
  std::vector<std::string> lines();

 private:
  std::string tmux() const;
  std::string socket_;
};

// Text as one shell word.
std::string shell_word(const std::string &text);

}  // namespace terminal_test
