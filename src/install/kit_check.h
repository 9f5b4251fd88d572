// `nuv kit check`: a kit checked the way nuv reads it, before developers'
// `nuv update` pulls it. Every file goes through the loader nuv itself uses;
// what the loaders forgive in silence (a missing skill, a spec topic with one
// of its two files, a pattern that never matches) is reported too.
#pragma once

#include <string>
#include <vector>

namespace nuv::install {

enum class Severity { kError, kWarning };

// One finding. path is relative to the kit; line and col are 1-based (col in
// bytes) and 0 when the finding is about the file as a whole.
struct KitFinding {
  std::string path;
  size_t line = 0;
  size_t col = 0;
  Severity severity = Severity::kError;
  std::string message;
};

struct KitReport {
  std::vector<KitFinding> findings;  // in the order the kit's parts are checked
  size_t Count(Severity s) const;
};

// Checks the kit in dir for the nuv of the given version (min_binary_version
// is compared with it).
KitReport CheckKit(const std::string& dir, const std::string& version);

}  // namespace nuv::install
