// A recording of the live screen as an asciinema v2 file: the terminal
// mirror's output, drawn for a terminal of the screen's size, one output
// event per flush, stamped in seconds from the start.
#pragma once
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "platform/host/terminal_renderer.h"

namespace host {

// The stream side: what is written between two flushes becomes one event.
class CastWriter : public std::streambuf {
 public:
  using Seconds = std::function<double()>;

  // Writes the header at once.
  CastWriter(std::ostream &file, int width, int height, Seconds now);
  ~CastWriter() override;
  CastWriter(const CastWriter &) = delete;
  CastWriter &operator=(const CastWriter &) = delete;

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char *text, std::streamsize count) override;
  int sync() override;

 private:
  std::ostream &file_;
  Seconds now_;
  std::string pending_;
};

// The screen's recording: a terminal mirror of its own, 80 by 25, into a
// cast. Nobody echoes typed answers into it, so it draws them itself.
class Recording : public Renderer {
 public:
  Recording(const Screen &screen, std::ostream &file, CastWriter::Seconds now);

  void cell_written(int row, int column) override { mirror_.cell_written(row, column); }
  void leaving_row(int row) override { mirror_.leaving_row(row); }
  void scrolling() override { mirror_.scrolling(); }
  void clearing() override { mirror_.clearing(); }
  void sync() override { mirror_.sync(); }
  void before_input() override { mirror_.before_input(); }
  void finish() override { mirror_.finish(); }

 private:
  CastWriter writer_;
  std::ostream stream_;
  TerminalRenderer mirror_;
};

}  // namespace host
