// The simulated PC's console: the text screen, its renderer (the user's
// terminal or a transcript) and the keyboard (standard input).
#pragma once
#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "platform/host/clock.h"
#include "platform/host/renderer.h"
#include "platform/host/screen.h"
#include "platform/host/settings.h"

namespace host {

// Standard input as DOS reads words from it. From a terminal the user types
// whole lines, which the terminal echoes; redirected input is not echoed.
class Keyboard {
 public:
  using Echo = std::function<void(const std::string &line)>;

  Keyboard(std::istream &input, bool typed) : input_(input), typed_(typed) {}

  // One word into `buffer` (at most size - 1 characters and a NUL; the rest
  // of a longer word is dropped, so the next read starts at the next word).
  // Returns 1 for a word, 0 at the end of the input; a Ctrl-Z ends it, as
  // on DOS. `echo` gets each line the user typed, as it is read.
  int read_word(char *buffer, int size, const Echo &echo);

 private:
  int read_typed_word(char *buffer, int size, const Echo &echo);
  int read_stream_word(char *buffer, int size);
  int next_stream_char();

  std::istream &input_;
  bool typed_;
  // What remains of the line the user typed last.
  std::string line_;
  std::size_t pos_ = 0;
  bool ended_ = false;
};

class Console {
 public:
  Console(Clock &clock, const Settings &settings);
  ~Console();
  Console(const Console &) = delete;
  Console &operator=(const Console &) = delete;

  Screen &screen() { return screen_; }
  const Screen &screen() const { return screen_; }

  void clear();
  // 0-15, +128 blinks; the background (bits 4-6) stays as it is.
  void set_text_color(int color);
  uint8_t text_attr() const { return attr_; }
  // Standard output: the BIOS teletype.
  void write_plain(const char *text, std::size_t length);
  // The console: current text attribute, "\n" a line feed only.
  void write_coloured(const char *text, std::size_t length);
  int wherex() const { return screen_.column(); }
  int wherey() const { return screen_.row(); }
  void gotoxy(int column, int row);

  // One word of standard input (see Keyboard); a typed line and its line
  // end appear on the screen, as DOS echoes them.
  int read_word(char *buffer, int size);

  // A line for the operator only, beside the screen (see Renderer::aside):
  // false when the renderer does not show it.
  bool aside(const std::string &line) { return renderer_->aside(line); }

  // At the program's end: the transcript's last rows, or the terminal left
  // with its cursor below the screen and its colours reset.
  void finish();

 private:
  void echo_typed_line(const std::string &line);
  // `user` and, with CDRWFLASH_TRANSCRIPT, a transcript of the same screen
  // and, with CDRWFLASH_CAST, a recording of it.
  std::unique_ptr<Renderer> with_mirrors(std::unique_ptr<Renderer> user, const Settings &settings);

  Clock &clock_;
  Screen screen_;
  std::unique_ptr<std::ostream> cast_file_;
  std::unique_ptr<std::ostream> transcript_file_;
  std::unique_ptr<Renderer> renderer_;
  Keyboard keyboard_;
  uint8_t attr_ = Screen::kPlainAttr;
  bool finished_ = false;
};

}  // namespace host
