// The screen as a transcript, for standard output that is not a terminal: a
// row is written out, trailing blanks removed, each time the cursor leaves it
// by a line feed or by wrapping, if anything was written to it since it was
// last written out; at the end, every such row follows, top to bottom.
#pragma once
#include <ostream>
#include <string>

#include "platform/screen/transcript.h"

#include "platform/host/renderer.h"

namespace host {

class TranscriptRenderer : public Renderer {
 public:
  // `colour`: runs of cells not in light grey (7) get SGR sequences.
  TranscriptRenderer(const Screen &screen, std::ostream &out, bool colour);

  void cell_written(int row, int column) override;
  void leaving_row(int row) override;
  // A row about to scroll off the top with characters not yet written out
  // is written out first: nothing shown is lost.
  void scrolling() override;
  // Rows not yet written out would be lost with the clear: they go first.
  void clearing() override;
  void sync() override;
  void finish() override;

 private:
  static void write_line(void *self, const char *line, int length);

  std::ostream &out_;
  screen::Transcript rows_;
  bool pending_flush_ = false;
};

}  // namespace host
