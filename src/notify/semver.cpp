#include <array>
#include <cstdint>
#include <limits>

#include "notify/release_check.h"

namespace nuv::notify {

namespace {

// A decimal piece as strconv.Atoi reads it (optional sign, digits only, no
// overflow); anything else counts as 0.
int64_t Piece(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    if (v > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) return 0;
    v = v * 10 + (c - '0');
  }
  return neg ? -v : v;
}

struct Parsed {
  std::array<int64_t, 3> core{};
  bool prerelease = false;
};

Parsed Parse(std::string_view v) {
  if (!v.empty() && v[0] == 'v') v.remove_prefix(1);
  Parsed p;
  if (auto dash = v.find('-'); dash != std::string_view::npos) {
    p.prerelease = true;
    v = v.substr(0, dash);
  }
  for (size_t i = 0; i < 3; ++i) {
    size_t dot = v.find('.');
    p.core[i] = Piece(v.substr(0, dot));
    if (dot == std::string_view::npos) break;
    v.remove_prefix(dot + 1);
  }
  return p;
}

}  // namespace

bool semverGreater(std::string_view a, std::string_view b) {
  Parsed pa = Parse(a), pb = Parse(b);
  for (size_t i = 0; i < 3; ++i) {
    if (pa.core[i] != pb.core[i]) return pa.core[i] > pb.core[i];
  }
  if (!pa.prerelease && pb.prerelease) return true;
  if (pa.prerelease && !pb.prerelease) return false;
  return a > b;
}

}  // namespace nuv::notify
