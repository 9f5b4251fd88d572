// libFuzzer target: the linter, the line diff and the hunk parser on
// arbitrary input never crash. The input's first line is the path, the rest
// the source; the source is also diffed against its first half and read as a
// unified diff.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "golint/golint.h"
#include "golint/hunks.h"
#include "golint/touched.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t nl = in.find('\n');
  std::string_view path = nl == std::string_view::npos ? "internal/app/controller/x.go" : in.substr(0, nl);
  std::string_view src = nl == std::string_view::npos ? in : in.substr(nl + 1);
  nuv::golint::Lint(path, src, nullptr);
  nuv::golint::LintDiff(path, src.substr(0, src.size() / 2), src, nullptr);
  nuv::golint::ParseUnifiedHunks(src);
  return 0;
}
