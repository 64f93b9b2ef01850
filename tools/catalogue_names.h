// Command names as the system's own command catalogue gives them.
#pragma once
#include <cstdint>
#include <string>

namespace trace {

// The catalogue's name of an ATAPI operation code, or "" when it has none.
std::string catalogue_name(uint8_t opcode);

}  // namespace trace
