// Paths as the file system resolves them (path.h is lexical only): where a
// file or directory really lies, where a write really lands, and whether a
// path is inside a given directory. The hooks judge tool calls with them. Symbolic links are resolved so that a path
// reached through a link and the same path written directly compare equal.
//
// Every function here runs in time linear in the length of its input (plus
// one lstat per missing trailing component), so a hostile event cannot stall
// a hook; a hook still refuses paths longer than kMaxPathBytes up front.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nuv::fspath {

// Longer file paths or working directories are out of a hook's scope: no
// file system takes them, and the hook answers without looking further.
inline constexpr size_t kMaxPathBytes = 64 * 1024;
inline bool TooLong(std::string_view p) { return p.size() > kMaxPathBytes; }

// p made absolute: an absolute p is cleaned; otherwise p (one leading "./"
// dropped) is joined to base and cleaned. An empty base means the process's
// working directory (or stays empty when that is unknown).
std::string absolutize(std::string_view p, std::string_view base);

// How underDir treats the directory it is given.
enum class DirForm {
  kResolved,  // cleaned, then its symbolic links resolved (the cleaned form when that fails)
  kAsGiven,   // compared byte for byte as passed
};

// True when p equals dir or begins with dir followed by "/". p is compared
// as given, so pass a path that resolveExistingPrefix already resolved.
// "/w/projects-old" is not under "/w/projects". On macOS, where dir lies on a
// file system that ignores case and Unicode normalisation in names (the
// default APFS), p's leading components that name the same directory as dir
// in another spelling count too ("/Users/me/Projects/x" is under
// "/Users/me/projects"): the file system decides, by the identity of the two.
bool underDir(std::string_view p, std::string_view dir, DirForm form = DirForm::kResolved);

// Resolves the symbolic links of the longest leading part of p that exists
// (a final link counts as existing) and appends the rest as written, cleaned.
// Gives p unchanged when nothing exists or the resolution fails.
std::string resolveExistingPrefix(std::string_view p);

// Where a write to the absolute path p lands, as the kernel walks it: the
// components are taken in order and each symbolic link met is replaced by
// its target before any later ".." applies, so "/w/docs/link/../x.go" is the
// parent of link's target joined with x.go, not "/w/docs/x.go". A final link
// is followed even when its target does not exist yet. A missing component
// counts as a directory yet to be made, so a ".." after it returns to its
// parent and the walk goes on resolving. "" when links nest more than 40
// deep or one cannot be read. One lstat per component taken.
std::string ResolveWritePath(std::string_view p);

}  // namespace nuv::fspath
