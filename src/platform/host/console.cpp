#include "platform/host/console.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <iostream>
#include <stdexcept>

#include "platform/common/words.h"
#include "platform/host/cast_writer.h"
#include "platform/host/mirror_file.h"
#include "platform/host/terminal_renderer.h"
#include "platform/host/transcript_renderer.h"

namespace host {

namespace {

struct TerminalSize {
  int width = Screen::kColumns;
  int height = Screen::kRows;
};

#ifdef _WIN32
// The console window's size; its resizes are not followed.
TerminalSize terminal_size() {
  TerminalSize size;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    int width = info.srWindow.Right - info.srWindow.Left + 1, height = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (width > 0 && height > 0) size = {width, height};
  }
  return size;
}

TerminalRenderer::SizeChange follow_resizes(TerminalSize) { return nullptr; }
#else
TerminalSize terminal_size() {
  TerminalSize size;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    size.width = ws.ws_col;
    size.height = ws.ws_row;
  }
  return size;
}

volatile std::sig_atomic_t g_resized = 0;
void note_resize(int) { g_resized = 1; }

// The terminal's size after each SIGWINCH. Restarted reads: a resize while
// the user types must not end standard input.
TerminalRenderer::SizeChange follow_resizes(TerminalSize start) {
  struct sigaction action {};
  action.sa_handler = note_resize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
  return [last = start](TerminalRenderer::Size &size) mutable {
    if (!g_resized) return false;
    g_resized = 0;
    TerminalSize now = terminal_size();
    if (now.width == last.width && now.height == last.height) return false;
    last = now;
    size = {now.width, now.height};
    return true;
  };
}
#endif

std::unique_ptr<Renderer> make_renderer(const Screen &screen, const Settings &settings) {
  if (settings.user_renderer) return settings.user_renderer(screen);
  std::ostream &out = settings.output ? *settings.output : std::cout;
  if (settings.stdout_is_terminal) {
    // Only the real standard output has a size to ask for and resizes.
    if (settings.output)
      return std::make_unique<TerminalRenderer>(screen, out, Screen::kColumns, Screen::kRows, !settings.no_color);
    TerminalSize size = terminal_size();
    return std::make_unique<TerminalRenderer>(screen, out, size.width, size.height, !settings.no_color,
                                              follow_resizes(size));
  }
  return std::make_unique<TranscriptRenderer>(screen, out, settings.clicolor_force);
}

// What the screen shows goes to the user and into the recording.
class BothRenderers : public Renderer {
 public:
  BothRenderers(std::unique_ptr<Renderer> user, std::unique_ptr<Renderer> recording)
      : user_(std::move(user)), recording_(std::move(recording)) {}

  void cell_written(int row, int column) override {
    user_->cell_written(row, column);
    recording_->cell_written(row, column);
  }
  void leaving_row(int row) override {
    user_->leaving_row(row);
    recording_->leaving_row(row);
  }
  void scrolling() override {
    user_->scrolling();
    recording_->scrolling();
  }
  void clearing() override {
    user_->clearing();
    recording_->clearing();
  }
  void sync() override {
    user_->sync();
    recording_->sync();
  }
  void before_input() override {
    user_->before_input();
    recording_->before_input();
  }
  bool aside(const std::string &line) override { return user_->aside(line); }
  void begin_echo() override { user_->begin_echo(); }
  void end_echo() override { user_->end_echo(); }
  void finish() override {
    user_->finish();
    recording_->finish();
  }

 private:
  std::unique_ptr<Renderer> user_;
  std::unique_ptr<Renderer> recording_;
};

}  // namespace

// CDRWFLASH_TRANSCRIPT: the rows as a transcript shows them, written out as
// they are done (a serial console mirrors the screen this way).
// CDRWFLASH_CAST: stamped in virtual seconds, or in real ones when the run
// goes at real time (waits for typed answers included).
std::unique_ptr<Renderer> Console::with_mirrors(std::unique_ptr<Renderer> user, const Settings &settings) {
  std::string why;
  auto reason = [&why] { return why.empty() ? std::string() : " (" + why + ")"; };
  if (!settings.transcript_file.empty()) {
    transcript_file_ = open_mirror_file(settings.transcript_file, why);
    if (!transcript_file_)
      throw std::runtime_error(settings.transcript_file + ": cannot write the transcript" + reason());
    user = std::make_unique<BothRenderers>(std::move(user),
                                           std::make_unique<TranscriptRenderer>(screen_, *transcript_file_, false));
  }
  std::ostream *cast = settings.cast;
  if (!cast && !settings.cast_file.empty()) {
    cast_file_ = open_mirror_file(settings.cast_file, why);
    if (!cast_file_) throw std::runtime_error(settings.cast_file + ": cannot write the recording" + reason());
    cast = cast_file_.get();
  }
  if (!cast) return user;
  CastWriter::Seconds now = [this] { return static_cast<double>(clock_.now()) / kSecond; };
  if (settings.pace.speed == 1) {
    now = [start = std::chrono::steady_clock::now()] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
  }
  return std::make_unique<BothRenderers>(std::move(user), std::make_unique<Recording>(screen_, *cast, now));
}

Console::Console(Clock &clock, const Settings &settings)
    : clock_(clock),
      renderer_(with_mirrors(make_renderer(screen_, settings), settings)),
      keyboard_(settings.input ? *settings.input : std::cin, settings.stdin_is_terminal) {
  screen_.set_observer(renderer_.get());
}

Console::~Console() { screen_.set_observer(nullptr); }

void Console::clear() {
  screen_.clear();
  renderer_->sync();
}

void Console::set_text_color(int color) { attr_ = screen::with_text_color(attr_, color); }

void Console::write_plain(const char *text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) screen_.put_plain(static_cast<uint8_t>(text[i]));
  renderer_->sync();
}

void Console::write_coloured(const char *text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) screen_.put_coloured(static_cast<uint8_t>(text[i]), attr_);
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
  return common::read_word([this] { return next_stream_char(); }, buffer, size);
}

// Ctrl-Z ends the input for good, as the DOS program has it (DOS hands a
// redirected file's bytes over as they are).
int Keyboard::next_stream_char() {
  if (ended_) return -1;
  int ch = input_.get();
  if (ch == common::kEndOfInput || ch == std::char_traits<char>::eof()) {
    ended_ = true;
    return -1;
  }
  return ch;
}

// A terminal hands over a whole line once the user ends it; the words of a
// line are taken one per read, and a line's end ends a word without waiting
// for the next line.
int Keyboard::read_typed_word(char *buffer, int size, const Echo &echo) {
  auto next = [&]() -> int {
    if (pos_ < line_.size()) return static_cast<unsigned char>(line_[pos_++]);
    if (pos_ == line_.size()) {
      ++pos_;
      return '\n';
    }
    std::string line;
    if (ended_ || !std::getline(input_, line)) return -1;
    if (auto end = line.find(static_cast<char>(common::kEndOfInput)); end != std::string::npos) {
      line.resize(end);
      ended_ = true;
    }
    if (echo) echo(line);
    line_ = std::move(line);
    pos_ = 0;
    return '\n';  // taken as white space: the new line's words follow
  };
  return common::read_word(next, buffer, size);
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

}  // namespace host
