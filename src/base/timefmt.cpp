#include "base/timefmt.h"

#include <ctime>

namespace nuv::timefmt {

namespace {

constexpr const char* kLayout = "2006-01-02T15:04:05Z07:00";

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

int DaysIn(int month, int64_t year) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

void AppendInt(std::string* out, int64_t v, int width) {
  std::string digits = std::to_string(v < 0 ? -v : v);
  if (v < 0) out->push_back('-');
  if (static_cast<int>(digits.size()) < width) out->append(static_cast<size_t>(width) - digits.size(), '0');
  *out += digits;
}

// Go's time.quote: bytes outside printable ASCII as \xNN.
std::string TimeQuote(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c >= 0x80 || c < ' ') {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

bool IsDigit(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

}  // namespace

Instant Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  Instant t;
  t.sec = ts.tv_sec;
  t.nsec = static_cast<int32_t>(ts.tv_nsec);
  return t;
}

std::string FormatRFC3339Nano(Instant t) {
  int64_t days = t.sec / 86400;
  int64_t secs = t.sec % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  int64_t year;
  int month, day;
  CivilFromDays(days, &year, &month, &day);
  std::string out;
  out.reserve(32);
  AppendInt(&out, year, 4);
  out.push_back('-');
  AppendInt(&out, month, 2);
  out.push_back('-');
  AppendInt(&out, day, 2);
  out.push_back('T');
  AppendInt(&out, secs / 3600, 2);
  out.push_back(':');
  AppendInt(&out, secs / 60 % 60, 2);
  out.push_back(':');
  AppendInt(&out, secs % 60, 2);
  if (t.nsec > 0) {
    std::string frac;
    AppendInt(&frac, t.nsec, 9);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out.push_back('.');
    out += frac;
  }
  out.push_back('Z');
  return out;
}

Result<Instant> ParseRFC3339(std::string_view value) {
  std::string_view s = value;
  const auto cannot = [&](std::string_view rest, const char* elem) {
    return Error::New("parsing time " + TimeQuote(value) + " as " + TimeQuote(kLayout) + ": cannot parse " +
                      TimeQuote(rest) + " as " + TimeQuote(elem));
  };
  const auto range = [&](const char* what) {
    return Error::New("parsing time " + TimeQuote(value) + ": " + what + " out of range");
  };
  const auto literal = [&](char c, const char* elem) -> bool {
    if (s.empty() || s[0] != c) return false;
    s.remove_prefix(1);
    (void)elem;
    return true;
  };
  const auto two = [&](int* v) -> bool {
    if (!IsDigit(s, 0) || !IsDigit(s, 1)) return false;
    *v = (s[0] - '0') * 10 + (s[1] - '0');
    s.remove_prefix(2);
    return true;
  };

  if (s.size() < 4 || !IsDigit(s, 0) || !IsDigit(s, 1) || !IsDigit(s, 2) || !IsDigit(s, 3)) {
    return cannot(s, "2006");
  }
  const int year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  s.remove_prefix(4);
  int month, day, hour, minute, second;
  if (!literal('-', "-")) return cannot(s, "-");
  if (!two(&month)) return cannot(s, "01");
  if (month < 1 || month > 12) return range("month");
  if (!literal('-', "-")) return cannot(s, "-");
  if (!two(&day)) return cannot(s, "02");
  if (!literal('T', "T")) return cannot(s, "T");
  // The hour may have one digit, as Go's "15" accepts.
  if (!IsDigit(s, 0)) return cannot(s, "15");
  hour = s[0] - '0';
  s.remove_prefix(1);
  if (IsDigit(s, 0)) {
    hour = hour * 10 + (s[0] - '0');
    s.remove_prefix(1);
  }
  if (hour > 23) return range("hour");
  if (!literal(':', ":")) return cannot(s, ":");
  if (!two(&minute)) return cannot(s, "04");
  if (minute > 59) return range("minute");
  if (!literal(':', ":")) return cannot(s, ":");
  if (!two(&second)) return cannot(s, "05");
  if (second > 59) return range("second");
  int32_t nsec = 0;
  if (s.size() >= 2 && (s[0] == '.' || s[0] == ',') && IsDigit(s, 1)) {
    size_t n = 1;
    while (IsDigit(s, n)) ++n;
    int32_t scale = 100000000;
    for (size_t k = 1; k < n && k <= 9; ++k, scale /= 10) nsec += (s[k] - '0') * scale;
    s.remove_prefix(n);
  }
  int offset = 0;
  if (!s.empty() && s[0] == 'Z') {
    s.remove_prefix(1);
  } else {
    if (s.size() < 6 || s[3] != ':' || (s[0] != '+' && s[0] != '-')) return cannot(s, "Z07:00");
    std::string_view z = s.substr(1);
    int zh, zm;
    const std::string_view saved = s;
    s = z;
    if (!two(&zh) || !literal(':', ":") || !two(&zm)) return cannot(saved, "Z07:00");
    if (zh > 24) return range("time zone offset hour");
    if (zm > 60) return range("time zone offset minute");
    offset = (zh * 60 + zm) * 60;
    if (saved[0] == '-') offset = -offset;
  }
  if (!s.empty()) {
    return Error::New("parsing time " + TimeQuote(value) + ": extra text: " + TimeQuote(s));
  }
  if (day < 1 || day > DaysIn(month, year)) return range("day");
  Instant t;
  t.sec = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
  t.nsec = nsec;
  return t;
}

}  // namespace nuv::timefmt
