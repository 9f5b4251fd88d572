#include "golint/patterns.h"

namespace nuv::golint {

namespace {
RE2::Options bytewise() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}
}  // namespace

const RE2& generatedHeaderRe() {
  static const RE2 re(R"(^// Code generated .* DO NOT EDIT\.$)", bytewise());
  return re;
}

const RE2& hunkHeaderRe() {
  static const RE2 re(R"(^@@ -\d+(?:,\d+)? \+(\d+)(?:,(\d+))? @@)", bytewise());
  return re;
}

const RE2& lowerCamelRe() {
  static const RE2 re(R"(^[a-z][a-zA-Z0-9]*$)", bytewise());
  return re;
}

}  // namespace nuv::golint
