#include "platform/host/cast_writer.h"

#include <cstdio>

namespace host {

namespace {

// A JSON string's contents: the mirror's output is UTF-8 with escape
// sequences and line ends, which JSON wants as \u001b, \r and \n.
std::string json_escaped(const std::string &text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", c);
          out += code;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace

CastWriter::CastWriter(std::ostream &file, int width, int height, Seconds now) : file_(file), now_(std::move(now)) {
  file_ << "{\"version\": 2, \"width\": " << width << ", \"height\": " << height
        << ", \"env\": {\"TERM\": \"xterm-256color\"}}\n";
  file_.flush();
}

CastWriter::~CastWriter() { sync(); }

CastWriter::int_type CastWriter::overflow(int_type ch) {
  if (!traits_type::eq_int_type(ch, traits_type::eof())) pending_ += traits_type::to_char_type(ch);
  return traits_type::not_eof(ch);
}

std::streamsize CastWriter::xsputn(const char *text, std::streamsize count) {
  pending_.append(text, static_cast<std::size_t>(count));
  return count;
}

// Flushed as it goes, so a run that is cut off still leaves what it showed.
int CastWriter::sync() {
  if (pending_.empty()) return 0;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.6f", now_());
  file_ << '[' << stamp << ", \"o\", \"" << json_escaped(pending_) << "\"]\n";
  file_.flush();
  pending_.clear();
  return file_ ? 0 : -1;
}

Recording::Recording(const Screen &screen, std::ostream &file, CastWriter::Seconds now)
    : writer_(file, Screen::kColumns, Screen::kRows, std::move(now)),
      stream_(&writer_),
      mirror_(screen, stream_, Screen::kColumns, Screen::kRows, true) {}

}  // namespace host
