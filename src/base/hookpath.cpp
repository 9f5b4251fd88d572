#include "base/hookpath.h"

#include <vector>

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"

namespace nuv::hookpath {

std::string absolutize(std::string_view p, std::string_view base) {
  if (text::HasPrefix(p, "/")) return path::Clean(p);
  std::string b(base);
  if (b.empty()) {
    if (auto wd = fs::Getwd()) b = *wd;
  }
  if (text::HasPrefix(p, "./")) p.remove_prefix(2);
  return path::Clean(path::Join({b, p}));
}

bool underDir(std::string_view p, std::string_view dir) {
  std::string d = path::Clean(dir);
  if (auto resolved = fs::EvalSymlinks(d)) d = *resolved;
  if (p == d) return true;
  return p.size() > d.size() && p.substr(0, d.size()) == d && p[d.size()] == '/';
}

std::string resolveExistingPrefix(std::string_view p) {
  std::string cur(p);
  std::vector<std::string> rest;  // cut-off components, last first
  while (!fs::Lstat(cur)) {
    if (cur == "/" || cur == ".") return std::string(p);
    size_t slash = cur.rfind('/');
    // Without a '/', the whole path is the last component and "." remains.
    size_t cut = slash == std::string::npos ? 0 : slash + 1;
    rest.push_back(cur.substr(cut));
    cur = path::Clean(std::string_view(cur).substr(0, cut));
  }
  auto resolved = fs::EvalSymlinks(cur);
  if (!resolved) return std::string(p);
  auto abs = path::Abs(*resolved);
  if (!abs) return std::string(p);
  std::vector<std::string> parts{*abs};
  parts.insert(parts.end(), rest.rbegin(), rest.rend());
  return path::Clean(path::Join(parts));
}

}  // namespace nuv::hookpath
