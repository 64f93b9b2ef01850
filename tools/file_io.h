// Whole-file reads, and writes that never leave a half-made file: the bytes
// go to a temporary beside the target, which is renamed over it at the end.
#pragma once
#include <sys/types.h>
#include <string>

#include "image_format.h"

namespace imagetool {

// Reads the whole file; on failure returns false with `error` set.
bool read_file(const std::string &path, Bytes &bytes, std::string &error);

class AtomicFile {
 public:
  // `mode` nullopt: the usual mode for a new file (0666 less the umask).
  AtomicFile(std::string path, std::optional<mode_t> mode = std::nullopt);
  ~AtomicFile();  // removes the temporary unless committed
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  // Writes the bytes to the temporary; false with `error` set on failure.
  bool write(const Bytes &bytes, std::string &error);
  const std::string &temporary() const { return temporary_; }
  // Renames the temporary over the target.
  bool commit(std::string &error);

 private:
  std::string path_;
  std::string temporary_;
  std::optional<mode_t> mode_;
  bool committed_ = false;
};

}  // namespace imagetool
