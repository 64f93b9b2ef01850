// The files the environment names for a copy of the screen
// (CDRWFLASH_TRANSCRIPT, CDRWFLASH_CAST). The program may run as root, and a
// name in a shared folder may be another user's link: a link at the end of
// the name is not followed, only a regular file of the user's own is
// emptied, and a character device (a serial line) is written as it is.
#pragma once
#include <memory>
#include <ostream>
#include <string>

namespace host {

// The open file, or null: `why` says in a few words what was refused, and is
// empty when the file could not be opened or emptied.
std::unique_ptr<std::ostream> open_mirror_file(const std::string &path, std::string &why);

}  // namespace host
