#include "platform/host/transcript_renderer.h"

namespace host {

TranscriptRenderer::TranscriptRenderer(const Screen &screen, std::ostream &out, bool colour)
    : out_(out), rows_(screen.text(), write_line, this, colour) {}

void TranscriptRenderer::cell_written(int row, int) { rows_.cell_written(row); }

void TranscriptRenderer::leaving_row(int row) { rows_.leaving_row(row); }

void TranscriptRenderer::scrolling() { rows_.scrolling(); }

void TranscriptRenderer::clearing() { rows_.clearing(); }

void TranscriptRenderer::sync() {
  // A row at a time reaches the stream, so someone reading a pipe sees the
  // run as it goes.
  if (pending_flush_) {
    out_.flush();
    pending_flush_ = false;
  }
}

void TranscriptRenderer::finish() {
  rows_.finish();
  out_.flush();
  pending_flush_ = false;
}

void TranscriptRenderer::write_line(void *self, const char *line, int length) {
  auto *renderer = static_cast<TranscriptRenderer *>(self);
  renderer->out_.write(line, length);
  renderer->out_.put('\n');
  renderer->pending_flush_ = true;
}

}  // namespace host
