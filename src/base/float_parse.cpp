#include "base/float_parse.h"

#include <locale.h>
#include <stdlib.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

#include <cerrno>
#include <cmath>
#include <string>

namespace nuv::text {

namespace {

// The "C" locale, whatever setlocale has chosen for the process: its decimal
// point is always ".".
locale_t CLocale() {
  static const locale_t kC = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return kC;
}

bool IsDecimal(std::string_view s) {
  size_t i = s.empty() || s[0] != '-' ? 0 : 1;
  const auto digits = [&] {
    const size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > from;
  };
  if (!digits()) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

}  // namespace

FloatParse ParseFloat64(std::string_view lit, double* out) {
  // strtod_l reads hexadecimal, "inf" and "nan" too: only decimals get there.
  if (!IsDecimal(lit)) return FloatParse::kInvalid;
  const std::string text(lit);  // strtod needs the terminating NUL
  errno = 0;
  char* end = nullptr;
  const double d = strtod_l(text.c_str(), &end, CLocale());
  if (end != text.c_str() + text.size()) return FloatParse::kInvalid;
  // ERANGE also marks a correctly rounded subnormal result, which counts.
  if (errno == ERANGE && (std::isinf(d) || d == 0)) return FloatParse::kOutOfRange;
  *out = d;
  return FloatParse::kOk;
}

}  // namespace nuv::text
