// The fixed patterns of the hook, matched by hand-written scanners so that
// the common paths (a denial, a gate test) never compile a regular
// expression. Each scanner gives exactly the answer of its RE2 pattern below
// (Latin-1 byte semantics: "." is any byte but a newline); the differential
// tests and the shell fuzz target hold them to it.
#pragma once

#include <string>
#include <string_view>

namespace nuv::speccontext {

inline constexpr const char* kBranchPattern = R"(^(feature|bugfix|hotfix)/[A-Z][A-Z0-9]+-[0-9]+(-[a-z0-9]+)+$)";
inline constexpr const char* kCommitPrefixPattern = R"(^[A-Z][A-Z0-9]+-[0-9]+: )";
inline constexpr const char* kDataLayerPattern = R"((/core/model/|/core/dto/|/infra/repository/).*\.go$)";
inline constexpr const char* kWhySuffixPattern = R"( *(?:—)? *\*\(why:.*\)\*\s*$)";

// feature/VYR-1234-add-user-notifications
bool IsConformingBranch(std::string_view name);
// "VYR-1234: " at the start of a commit message.
bool HasIssuePrefix(std::string_view message);
// A .go file below a core/model, core/dto or infra/repository directory.
bool IsDataLayerPath(std::string_view path);
// line with its trailing " — *(why: ...)*" removed (the leftmost match of the
// why-suffix pattern, which always runs to the end of the line).
std::string RemoveWhySuffix(std::string_view line);

}  // namespace nuv::speccontext
