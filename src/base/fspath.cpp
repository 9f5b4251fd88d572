#include "base/fspath.h"

#include <climits>
#include <iterator>
#include <vector>

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"

namespace nuv::fspath {

std::string absolutize(std::string_view p, std::string_view base) {
  if (text::HasPrefix(p, "/")) return path::Clean(p);
  std::string b(base);
  if (b.empty()) {
    if (auto wd = fs::Getwd()) b = *wd;
  }
  if (text::HasPrefix(p, "./")) p.remove_prefix(2);
  return path::Clean(path::Join({b, p}));
}

namespace {

bool UnderByBytes(std::string_view p, std::string_view d) {
  if (p == d) return true;
  if (d == "/") return p.size() > 1 && p[0] == '/';
  return p.size() > d.size() && p.substr(0, d.size()) == d && p[d.size()] == '/';
}

// Whether the leading components of the absolute p, as many as the absolute
// d has, name the same directory as d on a file system that takes names
// without regard to case and normalisation ("/Users/me/Projects/x" and
// "/Users/me/projects" on APFS). The file system answers: both are looked up
// and compared by identity.
bool UnderByIdentity(std::string_view p, std::string_view d) {
  if (p.empty() || p[0] != '/' || d.size() < 2 || d[0] != '/') return false;
  size_t end = 0;  // end of p's component that stands where d's last one does
  for (size_t i = 0; i < d.size(); ++i) {
    if (d[i] != '/') continue;
    if (end >= p.size()) return false;
    end = p.find('/', end + 1);
    if (end == std::string_view::npos) end = p.size();
  }
  if (end <= 1 || end >= PATH_MAX || d.size() >= PATH_MAX) return false;
  const std::string dir(d);
  if (!env::Current().names_ignore_case(dir)) return false;
  auto a = fs::Stat(std::string(p.substr(0, end)));
  auto b = fs::Stat(dir);
  return a && b && a->is_dir && b->is_dir && a->dev == b->dev && a->ino == b->ino;
}

}  // namespace

bool underDir(std::string_view p, std::string_view dir, DirForm form) {
  std::string d(dir);
  if (form == DirForm::kResolved) {
    d = path::Clean(dir);
    if (auto resolved = fs::EvalSymlinks(d)) d = *resolved;
  }
  if (UnderByBytes(p, d)) return true;
  return env::GOOS() == "darwin" && UnderByIdentity(p, d);
}

namespace {

// Whether c exists, a final link counting as existing. An empty c stands for
// ".". Longer paths than the system takes fail without touching the disk.
bool Exists(std::string_view c) {
  if (c.empty()) c = ".";
  return c.size() < PATH_MAX && fs::Lstat(std::string(c)).Ok();
}

// The clean path c without its last component, as a prefix of c: "/a/b" ->
// "/a", "/a" -> "/", "a" -> "" (standing for ".").
std::string_view ParentOfClean(std::string_view c) {
  size_t slash = c.rfind('/');
  if (slash == std::string_view::npos) return c.substr(0, 0);
  return c.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

std::string resolveExistingPrefix(std::string_view p) {
  if (Exists(p)) {
    auto resolved = fs::EvalSymlinks(std::string(p));
    if (!resolved) return std::string(p);
    auto abs = path::Abs(*resolved);
    return abs ? path::Clean(*abs) : std::string(p);
  }
  // Cut the last component and clean the rest once; cutting a clean path
  // leaves a clean prefix of it, so the walk up is a single pass and the
  // cut-off components are the suffix of `base` after the part that exists.
  size_t slash = p.rfind('/');
  size_t cut = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view last = p.substr(cut);
  const std::string base = path::Clean(p.substr(0, cut));
  std::string_view cur = base;
  while (!Exists(cur)) {
    if (cur.empty() || cur == "/" || cur == ".") return std::string(p);
    cur = ParentOfClean(cur);
  }
  auto resolved = fs::EvalSymlinks(cur.empty() ? std::string(".") : std::string(cur));
  if (!resolved) return std::string(p);
  auto abs = path::Abs(*resolved);
  if (!abs) return std::string(p);
  std::string joined = std::move(*abs);
  joined += '/';
  joined.append(base, cur.size(), std::string::npos);
  joined += '/';
  joined += last;
  return path::Clean(joined);
}

std::string ResolveWritePath(std::string_view p) {
  constexpr int kMaxLinks = 40;      // the kernel's own limit on a walk
  std::vector<std::string> pending;  // components still to take, the next one last
  const auto push = [&pending](std::string_view s) {
    std::vector<std::string> parts = text::Split(s, "/");
    pending.insert(pending.end(), std::make_move_iterator(parts.rbegin()), std::make_move_iterator(parts.rend()));
  };
  push(p);
  std::string cur = "/";  // no links: every existing component here is a real directory
  int links = 0;
  while (!pending.empty()) {
    const std::string c = std::move(pending.back());
    pending.pop_back();
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      const size_t slash = cur.rfind('/');
      cur.resize(slash == 0 ? 1 : slash);
      continue;
    }
    const size_t parent_len = cur.size();
    if (cur.size() > 1) cur += '/';
    cur += c;
    if (cur.size() >= PATH_MAX) continue;  // no file system takes it: judged as written
    auto info = fs::Lstat(cur);
    if (!info || !info->is_symlink) continue;
    auto target = fs::Readlink(cur);
    if (!target || ++links > kMaxLinks) return "";
    cur.resize(parent_len);
    if (path::IsAbs(*target)) cur = "/";
    push(*target);
  }
  return cur;
}

}  // namespace nuv::fspath
