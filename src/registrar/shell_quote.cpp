#include "registrar/shell_quote.h"

namespace nuv::registrar {

std::string shellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string ShellQuoteIfNeeded(std::string_view text) {
  auto plain = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("_./+@%:,=-").find(c) != std::string_view::npos;
  };
  for (char c : text) {
    if (!plain(c)) return shellQuote(text);
  }
  if (text.empty()) return shellQuote(text);
  return std::string(text);
}

std::string ShellUnquote(std::string_view word) {
  if (word.empty() || word.front() != '\'') return std::string(word);
  std::string out;
  size_t i = 0;
  while (i < word.size()) {
    if (word[i] == '\'') {
      size_t end = word.find('\'', i + 1);
      if (end == std::string_view::npos) return std::string(word);
      out.append(word.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (word.substr(i, 2) == "\\'") {
      out += '\'';
      i += 2;
    } else {
      return std::string(word);
    }
  }
  return out;
}

}  // namespace nuv::registrar
