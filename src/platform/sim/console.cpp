#include "console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <iostream>

#include "renderer_terminal.h"
#include "renderer_transcript.h"

namespace sim {

namespace {

struct TerminalSize {
  int width = Screen::kColumns;
  int height = Screen::kRows;
};

TerminalSize terminal_size() {
  TerminalSize size;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    size.width = ws.ws_col;
    size.height = ws.ws_row;
  }
  return size;
}

bool is_space(int ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; }

std::unique_ptr<Renderer> make_renderer(const Screen &screen, const Settings &settings) {
  std::ostream &out = settings.output ? *settings.output : std::cout;
  if (settings.stdout_is_terminal) {
    // Only the real standard output has a size to ask for.
    TerminalSize size = settings.output ? TerminalSize{} : terminal_size();
    return std::make_unique<TerminalRenderer>(screen, out, size.width, size.height,
                                              !settings.no_color);
  }
  return std::make_unique<TranscriptRenderer>(screen, out, settings.clicolor_force);
}

}  // namespace

Console::Console(Clock &clock, const Settings &settings)
    : clock_(clock),
      renderer_(make_renderer(screen_, settings)),
      keyboard_(settings.input ? *settings.input : std::cin, settings.stdin_is_terminal) {
  screen_.set_observer(renderer_.get());
}

Console::~Console() { screen_.set_observer(nullptr); }

void Console::clear() {
  screen_.clear();
  renderer_->sync();
}

void Console::set_text_color(int color) {
  attr_ = static_cast<uint8_t>((attr_ & 0x70) | (color & 0x8F));
}

void Console::write_plain(const char *text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) screen_.put_plain(static_cast<uint8_t>(text[i]));
  renderer_->sync();
}

void Console::write_coloured(const char *text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    screen_.put_coloured(static_cast<uint8_t>(text[i]), attr_);
  renderer_->sync();
}

void Console::gotoxy(int column, int row) {
  screen_.move_to(column, row);
  renderer_->sync();
}

int Console::read_word(char *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  renderer_->before_input();
  int got = keyboard_.read_word(buffer, size, [this](const std::string &line) { echo_typed_line(line); });
  // Virtual time stands still while the program waits for input: a paced
  // run goes on from now rather than racing to catch up.
  clock_.resync_pace();
  return got;
}

int Keyboard::read_word(char *buffer, int size, const Echo &echo) {
  if (!buffer || size <= 0) return 0;
  return typed_ ? read_typed_word(buffer, size, echo) : read_stream_word(buffer, size);
}

// Redirected input, read as it comes: nothing is echoed, as DOS does, so the
// next output goes on where the question ended.
int Keyboard::read_stream_word(char *buffer, int size) {
  int ch = input_.get();
  while (ch != std::char_traits<char>::eof() && is_space(ch)) ch = input_.get();
  if (ch == std::char_traits<char>::eof()) return 0;
  int n = 0;
  while (ch != std::char_traits<char>::eof() && !is_space(ch)) {
    if (n < size - 1) buffer[n++] = static_cast<char>(ch);
    ch = input_.get();
  }
  buffer[n] = '\0';
  return 1;
}

// A terminal hands over a whole line once the user ends it; the words of a
// line are taken one per read.
int Keyboard::read_typed_word(char *buffer, int size, const Echo &echo) {
  for (;;) {
    while (pos_ < line_.size() && is_space(line_[pos_])) ++pos_;
    if (pos_ < line_.size()) break;
    std::string line;
    if (!std::getline(input_, line)) return 0;
    if (echo) echo(line);
    line_ = std::move(line);
    pos_ = 0;
  }
  int n = 0;
  while (pos_ < line_.size() && !is_space(line_[pos_])) {
    if (n < size - 1) buffer[n++] = line_[pos_];
    ++pos_;
  }
  buffer[n] = '\0';
  return 1;
}

void Console::echo_typed_line(const std::string &line) {
  renderer_->begin_echo();
  for (char ch : line) screen_.put_plain(static_cast<uint8_t>(ch));
  screen_.put_plain('\n');
  renderer_->end_echo();
}

void Console::finish() {
  if (finished_) return;
  finished_ = true;
  renderer_->finish();
}

}  // namespace sim
