#include "golint/patterns.h"

namespace nuv::golint {

namespace {
RE2::Options Bytewise() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}
}  // namespace

const RE2& generatedHeaderRe() {
  static const RE2 kPattern(R"(^// Code generated .* DO NOT EDIT\.$)", Bytewise());
  return kPattern;
}

const RE2& hunkHeaderRe() {
  static const RE2 kPattern(R"(^@@ -\d+(?:,\d+)? \+(\d+)(?:,(\d+))? @@)", Bytewise());
  return kPattern;
}

const RE2& lowerCamelRe() {
  static const RE2 kPattern(R"(^[a-z][a-zA-Z0-9]*$)", Bytewise());
  return kPattern;
}

}  // namespace nuv::golint
