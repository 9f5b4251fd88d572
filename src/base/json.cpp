// The JSON writer: Go's encoding/json bytes for generic values and records.
#include <charconv>
#include <cmath>

#include "base/json.h"
#include "base/text.h"

namespace nuv::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendString(std::string* out, std::string_view s) {
  out->push_back('"');
  size_t start = 0;  // first byte not yet copied
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b >= 0x20 && b != '"' && b != '\\' && b != '<' && b != '>' && b != '&') {
        ++i;
        continue;
      }
      out->append(s.substr(start, i - start));
      switch (b) {
        case '"': *out += "\\\""; break;
        case '\\': *out += "\\\\"; break;
        case '\b': *out += "\\b"; break;
        case '\f': *out += "\\f"; break;
        case '\n': *out += "\\n"; break;
        case '\r': *out += "\\r"; break;
        case '\t': *out += "\\t"; break;
        default:
          *out += "\\u00";
          out->push_back(kHex[b >> 4]);
          out->push_back(kHex[b & 0xF]);
      }
      start = ++i;
      continue;
    }
    size_t size;
    const char32_t r = text::DecodeRune(s, i, &size);
    if (size == 1 && r == 0xFFFD) {
      out->append(s.substr(start, i - start));
      *out += "\\ufffd";
      start = ++i;
      continue;
    }
    if (r == 0x2028 || r == 0x2029) {
      out->append(s.substr(start, i - start));
      *out += r == 0x2028 ? "\\u2028" : "\\u2029";
      start = i + size;
    }
    i += size;
  }
  out->append(s.substr(start));
  out->push_back('"');
}

// The shortest round-trip digits of f in plain decimal form. std::to_chars'
// fixed form would print large values with their exact binary digits
// (999999900000000016384); Go pads the shortest digits with zeros.
void AppendPlain(std::string* out, double f) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof(buf), f, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  if (sci[0] == '-') {
    out->push_back('-');
    sci.remove_prefix(1);
  }
  const size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits.push_back(c);
  }
  int exp = 0;
  std::from_chars(sci.data() + e_at + (sci[e_at + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  const int n = static_cast<int>(digits.size());
  if (digits == "0") {
    out->push_back('0');
  } else if (exp < 0) {
    *out += "0.";
    out->append(static_cast<size_t>(-exp - 1), '0');
    *out += digits;
  } else if (exp >= n - 1) {
    *out += digits;
    out->append(static_cast<size_t>(exp - (n - 1)), '0');
  } else {
    out->append(digits, 0, static_cast<size_t>(exp) + 1);
    out->push_back('.');
    out->append(digits, static_cast<size_t>(exp) + 1, std::string::npos);
  }
}

void AppendFloat(std::string* out, double f) {
  if (!std::isfinite(f)) {  // Go refuses these; null keeps the document well-formed
    *out += "null";
    return;
  }
  const double abs = std::fabs(f);
  if (abs == 0 || (abs >= 1e-6 && abs < 1e21)) {
    AppendPlain(out, f);
    return;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof(buf), f, std::chars_format::scientific);
  size_t n = static_cast<size_t>(res.ptr - buf);
  if (n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
    buf[n - 2] = buf[n - 1];  // e-07 -> e-7
    --n;
  }
  out->append(buf, n);
}

template <typename J>
void AppendValue(std::string* out, const J& v, bool indent, int level) {
  const auto newline = [&](int lvl) {
    out->push_back('\n');
    out->append(static_cast<size_t>(lvl) * 2, ' ');
  };
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
    case nlohmann::json::value_t::binary: *out += "null"; return;
    case nlohmann::json::value_t::boolean: *out += v.template get<bool>() ? "true" : "false"; return;
    case nlohmann::json::value_t::number_integer: {
      char buf[32];
      auto res = std::to_chars(buf, buf + sizeof(buf), v.template get<int64_t>());
      out->append(buf, res.ptr);
      return;
    }
    case nlohmann::json::value_t::number_unsigned: {
      char buf[32];
      auto res = std::to_chars(buf, buf + sizeof(buf), v.template get<uint64_t>());
      out->append(buf, res.ptr);
      return;
    }
    case nlohmann::json::value_t::number_float: AppendFloat(out, v.template get<double>()); return;
    case nlohmann::json::value_t::string: AppendString(out, v.template get_ref<const std::string&>()); return;
    case nlohmann::json::value_t::array: {
      if (v.empty()) {
        *out += "[]";
        return;
      }
      out->push_back('[');
      bool first = true;
      for (const auto& e : v) {
        if (!first) out->push_back(',');
        first = false;
        if (indent) newline(level + 1);
        AppendValue(out, e, indent, level + 1);
      }
      if (indent) newline(level);
      out->push_back(']');
      return;
    }
    case nlohmann::json::value_t::object: {
      if (v.empty()) {
        *out += "{}";
        return;
      }
      out->push_back('{');
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out->push_back(',');
        first = false;
        if (indent) newline(level + 1);
        AppendString(out, it.key());
        *out += indent ? ": " : ":";
        AppendValue(out, it.value(), indent, level + 1);
      }
      if (indent) newline(level);
      out->push_back('}');
      return;
    }
  }
}

template <typename J>
std::string EncodeAny(const J& v, bool indent) {
  std::string out;
  AppendValue(&out, v, indent, 0);
  return out;
}

}  // namespace

std::string Encode(const Value& v) { return EncodeAny(v, false); }
std::string Encode(const Record& v) { return EncodeAny(v, false); }
std::string EncodeIndent(const Value& v) { return EncodeAny(v, true); }
std::string EncodeIndent(const Record& v) { return EncodeAny(v, true); }

std::string EncodeString(std::string_view s) {
  std::string out;
  AppendString(&out, s);
  return out;
}

}  // namespace nuv::json
