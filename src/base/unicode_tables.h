// Generated Unicode tables behind nuv::text (see scripts/gen-unicode-tables.py).
#pragma once

#include <cstddef>
#include <cstdint>

namespace nuv::text::tables {

struct RuneRange {
  uint32_t lo, hi;
};
// Runes lo, lo+stride, ... up to hi lower-case to rune+delta.
struct LowerRun {
  uint32_t lo, hi;
  uint32_t stride;
  int32_t delta;
};

extern const RuneRange kPrint[];  // categories L, M, N, P, S and U+0020
extern const size_t kPrintSize;
extern const RuneRange kLetter[];  // category L
extern const size_t kLetterSize;
extern const RuneRange kDigit[];  // category Nd
extern const size_t kDigitSize;
extern const LowerRun kLower[];  // simple lower-case mapping
extern const size_t kLowerSize;

}  // namespace nuv::text::tables
