// The system's own locator, run on a file: what the program would find in
// it when started without an image file.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "image_format.h"

namespace imagetool {

struct Located {
  bool read_error = false;  // the locator ended with its read error
  std::string message;      // what it printed then
  std::array<uint32_t, kBanks> data_address{};
  uint32_t AGID_ptr = 0;
};

// False with `error` set when the file cannot be opened.
bool locate(const std::string &path, Located &result, std::string &error);

}  // namespace imagetool
