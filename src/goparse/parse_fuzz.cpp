// libFuzzer target: any input gives a syntax tree or an error, never a crash;
// positions of every node resolve, and the walk visits every node.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "goparse/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  auto r = nuv::goparse::ParseFile("fuzz/x.go", src);
  if (!r) {
    if (r.error().Text().empty()) std::abort();
    return 0;
  }
  const nuv::goparse::File& f = *r;
  nuv::goparse::Inspect(&f.Root(), [&](const nuv::goparse::Node* n) {
    if (n->pos > size + 1) std::abort();
    if (n->pos != nuv::goparse::kNoPos && f.RawPositionOf(n->pos).line <= 0) std::abort();
    (void)f.PositionOf(n->pos);
    return true;
  });
  for (const nuv::goparse::Comment& c : f.Comments()) (void)f.PositionOf(c.pos);
  return 0;
}
