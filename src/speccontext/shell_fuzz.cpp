// libFuzzer target: the shell reading on arbitrary command text, and the
// hand-written pattern scanners against their RE2 patterns on the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "speccontext/match_internal.h"
#include "speccontext/pattern_internal.h"
#include "speccontext/shell_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nuv::speccontext;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const std::string& segment : splitSegments(input)) {
    if (segment.empty()) abort();
    auto words = tokenizeSegment(segment);
    if (!words) continue;
    auto command = commandTokens(*words);
    if (command.size() > words->size()) abort();
    (void)extractCommitMessage(command);
    if (command.size() > 1) (void)extractCommitMessage(command.subspan(1));
  }
  if (auto words = tokenizeSegment(input)) (void)extractCommitMessage(*words);
  (void)staticMessage(std::string(input), true);

  static const RE2* branch = CompileBytePattern(kBranchPattern);
  static const RE2* prefix = CompileBytePattern(kCommitPrefixPattern);
  static const RE2* layer = CompileBytePattern(kDataLayerPattern);
  static const RE2* why = CompileBytePattern(kWhySuffixPattern);
  re2::StringPiece text(input.data(), input.size());
  if (IsConformingBranch(input) != RE2::PartialMatch(text, *branch)) abort();
  if (HasIssuePrefix(input) != RE2::PartialMatch(text, *prefix)) abort();
  if (IsDataLayerPath(input) != RE2::PartialMatch(text, *layer)) abort();
  std::string want(input);
  RE2::Replace(&want, *why, "");
  if (RemoveWhySuffix(input) != want) abort();
  return 0;
}
