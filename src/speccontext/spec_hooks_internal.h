// The switches of <repo>/nuv-mcp/spec-hooks.json. Fail-closed: without a
// readable, well-formed file that admits this program's version every switch
// is off.
#pragma once

#include "speccontext/speccontext.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nuv::speccontext {

// "v2.2.3" -> {2, 2, 3}: one leading v dropped, dot-separated non-negative
// decimal integers; nullopt when invalid.
std::optional<std::vector<long long>> versionSegments(const std::string& version);
// have >= need, missing positions counting as 0; false when either is invalid.
bool versionAtLeast(const std::string& have, const std::string& need);

}  // namespace nuv::speccontext
