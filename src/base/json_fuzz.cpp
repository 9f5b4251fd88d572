// libFuzzer target: any input either fails to parse with an error or parses
// to a value whose encoding parses back to the same encoding.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.h"
#include "base/path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nuv::Result<nuv::json::Value> v = nuv::json::Parse(text);
  if (v) {
    const std::string once = nuv::json::Encode(*v);
    nuv::Result<nuv::json::Value> again = nuv::json::Parse(once);
    if (!again || nuv::json::Encode(*again) != once) std::abort();
    (void)nuv::json::EncodeIndent(*v);
  } else if (v.error().Text().empty()) {
    std::abort();
  }
  // The first line as a pattern, the rest as a name: Match must not crash.
  const size_t nl = text.find('\n');
  if (nl != std::string_view::npos) (void)nuv::path::Match(text.substr(0, nl), text.substr(nl + 1));
  return 0;
}
