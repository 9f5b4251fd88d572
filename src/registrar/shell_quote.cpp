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

std::string shellQuoteIfNeeded(std::string_view text) {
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

}  // namespace nuv::registrar
