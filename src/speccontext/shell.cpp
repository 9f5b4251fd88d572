#include "speccontext/shell_internal.h"

#include "speccontext/pattern_internal.h"

#include "base/text.h"

namespace nuv::speccontext {

namespace {

// Calls fn(rune, bytes) for each code point of s. ASCII is passed through;
// other valid sequences keep their bytes; an invalid byte becomes U+FFFD.
template <typename Fn>
void ForEachRune(std::string_view s, Fn fn) {
  std::string enc;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      fn(static_cast<char32_t>(c), s.substr(i, 1));
      ++i;
      continue;
    }
    size_t size = 1;
    char32_t r = text::DecodeRune(s, i, &size);
    enc.clear();
    text::AppendRune(&enc, r);
    fn(r, std::string_view(enc));
    i += size;
  }
}

bool IsSeparator(char32_t r) { return r == ';' || r == '|' || r == '&' || r == '\n'; }

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

bool IsAssignment(const ShellToken& t) {
  if (t.subst) return false;
  size_t eq = t.val.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  if (!IsNameStart(t.val[0])) return false;
  for (size_t i = 1; i < eq; ++i) {
    if (!IsNameChar(t.val[i])) return false;
  }
  return true;
}

// -am, -vam, -sm: a cluster of lower-case short options ending in m.
bool IsMessageCluster(const std::string& w) {
  if (w.size() < 3 || w[0] != '-' || w[1] == '-' || w.back() != 'm') return false;
  for (size_t i = 1; i < w.size(); ++i) {
    if (w[i] < 'a' || w[i] > 'z') return false;
  }
  return true;
}

const RE2& HeredocPattern() {
  static const RE2* re = CompileBytePattern(R"((?s)^\$\(\s*cat\s+<<-?'?"?EOF'?"?\s*\n(.*)\nEOF\s*\)$)");
  return *re;
}

}  // namespace

std::vector<std::string> splitSegments(std::string_view command) {
  std::vector<std::string> segments;
  std::string cur;
  bool single = false, dbl = false, escape = false;
  auto flush = [&] {
    std::string seg = text::TrimSpace(cur);
    if (!seg.empty()) segments.push_back(std::move(seg));
    cur.clear();
  };
  ForEachRune(command, [&](char32_t r, std::string_view bytes) {
    if (escape) {
      escape = false;
    } else if (r == '\\' && !single) {
      escape = true;
    } else if (r == '\'' && !dbl) {
      single = !single;
    } else if (r == '"' && !single) {
      dbl = !dbl;
    } else if (IsSeparator(r) && !single && !dbl) {
      flush();
      return;
    }
    cur.append(bytes);
  });
  flush();
  return segments;
}

std::optional<std::vector<ShellToken>> tokenizeSegment(std::string_view segment) {
  std::vector<ShellToken> words;
  ShellToken word;
  bool started = false, single = false, dbl = false, escape = false;
  ForEachRune(segment, [&](char32_t r, std::string_view bytes) {
    if (escape) {
      word.val.append(bytes);
      escape = false;
    } else if (r == '\\' && !single) {
      escape = true;
      started = true;
    } else if (r == '\'' && !dbl) {
      single = !single;
      started = true;
    } else if (r == '"' && !single) {
      dbl = !dbl;
      started = true;
    } else if ((r == ' ' || r == '\t') && !single && !dbl) {
      if (started) words.push_back(std::move(word));
      word = ShellToken{};
      started = false;
    } else {
      if ((r == '$' || r == '`') && !single) word.subst = true;
      word.val.append(bytes);
      started = true;
    }
  });
  if (single || dbl || escape) return std::nullopt;
  if (started) words.push_back(std::move(word));
  return words;
}

std::span<const ShellToken> commandTokens(std::span<const ShellToken> words) {
  size_t i = 0;
  while (i < words.size() && IsAssignment(words[i])) ++i;
  return words.subspan(i);
}

std::optional<std::string> extractCommitMessage(std::span<const ShellToken> words) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i].val;
    if (w == "-m" || w == "--message" || IsMessageCluster(w)) {
      if (i + 1 >= words.size()) return std::nullopt;
      return staticMessage(words[i + 1].val, words[i + 1].subst);
    }
    if (text::HasPrefix(w, "--message=")) {
      return staticMessage(w.substr(sizeof("--message=") - 1), words[i].subst);
    }
    if (text::HasPrefix(w, "-m") && w.size() > 2) return staticMessage(w.substr(2), words[i].subst);
  }
  return std::nullopt;
}

std::optional<std::string> staticMessage(const std::string& val, bool subst) {
  if (!subst) return val;
  std::string body;
  if (RE2::PartialMatch(val, HeredocPattern(), &body)) return body;
  return std::nullopt;
}

}  // namespace nuv::speccontext
