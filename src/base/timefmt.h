// RFC 3339 time values as Go writes and reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace nuv::timefmt {

// A UTC instant: seconds since the Unix epoch and nanoseconds.
struct Instant {
  int64_t sec = -62135596800;  // 0001-01-01T00:00:00Z, Go's zero time
  int32_t nsec = 0;
  bool IsZero() const { return sec == -62135596800 && nsec == 0; }
};

Instant Now();
// RFC 3339 in UTC with the fraction's trailing zeros dropped and "Z":
// "2025-03-04T05:06:07.123456Z", "0001-01-01T00:00:00Z".
std::string FormatRFC3339Nano(Instant t);
// Parses RFC 3339 with optional fraction and a "Z" or ±hh:mm zone.
Result<Instant> ParseRFC3339(std::string_view s);

}  // namespace nuv::timefmt
