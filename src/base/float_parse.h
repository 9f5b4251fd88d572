// Decimal text to double, correctly rounded and independent of the locale:
// the one conversion behind the JSON reader's numbers, giving the same
// double std::from_chars gives where the C++ library has it.
#pragma once

#include <string_view>

namespace nuv::text {

enum class FloatParse {
  kOk,
  kOutOfRange,  // too large for a double, or too small for a non-zero one
  kInvalid,     // not the whole of lit is a decimal number
};

// The double nearest to lit (an optional "-", digits, an optional fraction
// and an optional exponent; ties to even). *out is set only with kOk.
FloatParse ParseFloat64(std::string_view lit, double* out);

}  // namespace nuv::text
