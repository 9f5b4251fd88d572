// libFuzzer target: the shell reading on arbitrary command text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "speccontext/shell.h"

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
  return 0;
}
