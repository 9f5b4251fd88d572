// SHA-256 (FIPS 180-4) of a byte string. Small and self-contained so that the
// hooks, which hash a short key on every call, do not load a crypto library.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace nuv::sha256 {

using Digest = std::array<uint8_t, 32>;

Digest Sum(std::string_view data);
// The digest as 64 lower-case hexadecimal digits.
std::string Hex(std::string_view data);

}  // namespace nuv::sha256
