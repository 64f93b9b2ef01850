// Whether the PC is an emulator, from its BIOS ROM, read through a byte
// reader (far memory under DOS, an array in the host's tests).
#pragma once
#include <stdint.h>

#include "platform/msdos/psp.h"

namespace msdos {

// 1 when the 64 KiB of the BIOS segment (F000h) hold the name DOSBox and
// DOSBox-X put in their BIOS's copyright line ("IBM COMPATIBLE 486 BIOS
// COPYRIGHT The DOSBox Team.", "IBM COMPATIBLE BIOS for DOSBox-X"), else 0.
int bios_names_an_emulator(ByteReader read, const void *context);

}  // namespace msdos
