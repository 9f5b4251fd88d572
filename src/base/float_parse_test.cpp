#include "base/float_parse.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace nuv::text {
namespace {

std::string Bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%016llx (%.17g)", static_cast<unsigned long long>(u), d);
  return buf;
}

struct Case {
  const char* lit;
  FloatParse want;
  double value;
};

TEST(ParseFloat64, KnownValues) {
  const double min_sub = std::numeric_limits<double>::denorm_min();
  const Case cases[] = {
      {"0", FloatParse::kOk, 0.0},
      {"-0", FloatParse::kOk, -0.0},
      {"1", FloatParse::kOk, 1.0},
      {"-2.5", FloatParse::kOk, -2.5},
      {"0.1", FloatParse::kOk, 0.1},
      {"1e23", FloatParse::kOk, 1e23},
      {"8.98846567431158e307", FloatParse::kOk, 8.98846567431158e307},
      {"1.7976931348623157e308", FloatParse::kOk, DBL_MAX},
      {"1.7976931348623158e308", FloatParse::kOk, DBL_MAX},  // rounds down to the largest
      {"1.7976931348623159e308", FloatParse::kOutOfRange, 0},
      {"1e309", FloatParse::kOutOfRange, 0},
      {"-1e400", FloatParse::kOutOfRange, 0},
      {"2.2250738585072014e-308", FloatParse::kOk, DBL_MIN},
      {"2.2250738585072011e-308", FloatParse::kOk, 2.2250738585072011e-308},  // largest subnormal
      {"4.9406564584124654e-324", FloatParse::kOk, min_sub},
      {"3e-324", FloatParse::kOk, min_sub},
      {"2.4703282292062328e-324", FloatParse::kOk, min_sub},    // just above half the smallest
      {"2.4703282292062327e-324", FloatParse::kOutOfRange, 0},  // just below: rounds to zero
      {"1e-400", FloatParse::kOutOfRange, 0},
      {"0e999999999", FloatParse::kOk, 0.0},
      {"9007199254740993", FloatParse::kOk, 9007199254740992.0},  // tie to even
      {"9007199254740995", FloatParse::kOk, 9007199254740996.0},
      {"1E+2", FloatParse::kOk, 100.0},
      {"", FloatParse::kInvalid, 0},
      {"-", FloatParse::kInvalid, 0},
      {"1.", FloatParse::kInvalid, 0},
      {".5", FloatParse::kInvalid, 0},
      {"1e", FloatParse::kInvalid, 0},
      {"0x10", FloatParse::kInvalid, 0},
      {"inf", FloatParse::kInvalid, 0},
      {"nan", FloatParse::kInvalid, 0},
      {"1 ", FloatParse::kInvalid, 0},
      {"+1", FloatParse::kInvalid, 0},
  };
  for (const Case& c : cases) {
    double d = 12345;
    EXPECT_EQ(ParseFloat64(c.lit, &d), c.want) << c.lit;
    if (c.want == FloatParse::kOk) {
      EXPECT_EQ(Bits(d), Bits(c.value)) << c.lit;
    } else {
      EXPECT_EQ(d, 12345) << c.lit << ": the value is left alone";
    }
  }
}

TEST(ParseFloat64, IgnoresTheLocale) {
  // A locale with a decimal comma, where one is installed.
  const char* saved = std::setlocale(LC_NUMERIC, nullptr);
  const std::string keep = saved != nullptr ? saved : "C";
  bool comma = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      comma = true;
      break;
    }
  }
  double d = 0;
  EXPECT_EQ(ParseFloat64("2.5", &d), FloatParse::kOk);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(ParseFloat64("2,5", &d), FloatParse::kInvalid);
  std::setlocale(LC_NUMERIC, keep.c_str());
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma installed";
}

#if defined(__GLIBCXX__)
// The C++ library's own conversion, where it has one (libstdc++; libc++
// lacks it for double), is the reference: every literal gives the same
// double, or the same out-of-range answer.
struct Reference {
  FloatParse kind;
  double value;
};

Reference FromChars(const std::string& lit) {
  double d = 0;
  auto r = std::from_chars(lit.data(), lit.data() + lit.size(), d);
  if (r.ec == std::errc::result_out_of_range) return {FloatParse::kOutOfRange, 0};
  if (r.ec != std::errc() || r.ptr != lit.data() + lit.size()) return {FloatParse::kInvalid, 0};
  return {FloatParse::kOk, d};
}

// Literals of every shape: printed doubles at every precision, random digit
// strings with wide exponents, long mantissas, values next to the limits and
// exact halfway points between neighbouring doubles (and their neighbours).
std::vector<std::string> Corpus(size_t n) {
  std::mt19937_64 rng(20270104);
  std::vector<std::string> out;
  char buf[1200];
  const auto add = [&](const char* fmt, auto v) {
    std::snprintf(buf, sizeof buf, fmt, v);
    out.emplace_back(buf);
  };
  const auto random_double = [&] {
    uint64_t u = rng();
    double d;
    std::memcpy(&d, &u, sizeof d);
    return std::isfinite(d) ? d : 1.0;
  };
  for (double edge : {DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(), std::nextafter(DBL_MIN, 0.0),
                      std::nextafter(DBL_MAX, 0.0), 9007199254740992.0, 1e22, 1e23, 5e-324, 0.1, 1.0 / 3}) {
    for (int p = 1; p <= 40; ++p) {
      std::snprintf(buf, sizeof buf, "%.*e", p, edge);
      out.emplace_back(buf);
    }
  }
  std::uniform_int_distribution<int> digit(0, 9), len(1, 40), exp(-360, 330), prec(0, 19), shape(0, 6);
  while (out.size() < n) {
    switch (shape(rng)) {
      case 0: add("%.17g", random_double()); break;
      case 1: {
        std::snprintf(buf, sizeof buf, "%.*e", prec(rng), random_double());
        out.emplace_back(buf);
        break;
      }
      case 2: {  // random digits, random point, random exponent
        std::string s = rng() % 2 ? "-" : "";
        const int l = len(rng);
        for (int i = 0; i < l; ++i) s += static_cast<char>('0' + digit(rng));
        if (l > 1 && rng() % 2) s.insert(s.size() - static_cast<size_t>(rng() % static_cast<unsigned>(l - 1)) - 1, ".");
        if (rng() % 4 != 0) s += "e" + std::to_string(exp(rng));
        out.push_back(s);
        break;
      }
      case 3: {  // long mantissa: hundreds of digits
        std::string s = std::to_string(1 + digit(rng) % 9) + ".";
        const int l = 100 + static_cast<int>(rng() % 700);
        for (int i = 0; i < l; ++i) s += static_cast<char>('0' + digit(rng));
        out.push_back(s + "e" + std::to_string(exp(rng)));
        break;
      }
      case 4:
      case 5: {  // the exact halfway point between d and its successor, and a hair either side
        const double d = std::fabs(random_double());
        const long double mid = (static_cast<long double>(d) + std::nextafter(d, DBL_MAX)) / 2;
        std::snprintf(buf, sizeof buf, "%.780Le", mid);
        std::string s = buf;
        const size_t e = s.find('e');
        std::string mant = s.substr(0, e), tail = s.substr(e);
        while (mant.size() > 3 && mant.back() == '0') mant.pop_back();
        out.push_back(mant + tail);
        out.push_back(mant + "1" + tail);
        std::string below = mant;
        for (size_t i = below.size(); i-- > 0;) {
          if (below[i] == '.') continue;
          if (below[i] != '0') {
            --below[i];
            break;
          }
          below[i] = '9';
        }
        out.push_back(below + "9" + tail);
        break;
      }
      default: add("%.0f", static_cast<double>(rng() >> (rng() % 64)));
    }
  }
  return out;
}

TEST(ParseFloat64, SameAsFromChars) {
#if defined(NUV_SANITIZED)
  const size_t n = 200000;
#else
  const size_t n = 1000000;
#endif
  size_t checked = 0, out_of_range = 0, failures = 0;
  for (const std::string& lit : Corpus(n)) {
    double d = 0;
    const FloatParse got = ParseFloat64(lit, &d);
    const Reference want = FromChars(lit);
    ++checked;
    if (want.kind == FloatParse::kOutOfRange) ++out_of_range;
    if (got != want.kind || (got == FloatParse::kOk && Bits(d) != Bits(want.value))) {
      ADD_FAILURE() << lit << ": got " << static_cast<int>(got) << " " << Bits(d) << ", from_chars "
                    << static_cast<int>(want.kind) << " " << Bits(want.value);
      if (++failures > 20) break;
    }
  }
  EXPECT_GE(checked, n);
  EXPECT_GT(out_of_range, 1000u) << "the corpus reaches both limits";
}
#endif

}  // namespace
}  // namespace nuv::text
