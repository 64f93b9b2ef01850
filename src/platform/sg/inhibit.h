// Keeps the machine up while a drive takes its firmware: a logind inhibitor
// lock on sleep, shutdown, idle and the power, suspend and hibernate keys
// and the lid, as firmware updaters take one.
#pragma once
#include <string>

namespace sg {

// The lock's descriptor, held until it is closed; or -1 with `error` saying
// why logind could not be asked (no system bus, no logind). In the static
// program (an initramfs has no logind) -1 with `error` empty.
int inhibit_sleep(const std::string &why, std::string &error);

}  // namespace sg
