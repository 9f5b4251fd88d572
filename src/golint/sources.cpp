#include "golint/sources.h"

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"

namespace nuv::golint {

namespace {

bool Hidden(const std::string& name) { return !name.empty() && (name[0] == '.' || name[0] == '_'); }

Error Walk(const std::string& dir, std::vector<std::string>* out) {
  Result<std::vector<std::string>> names = fs::ReadDir(dir);
  if (!names) return names.error();
  for (const std::string& name : *names) {
    if (Hidden(name)) continue;
    const std::string p = path::Join({dir, name});
    Result<fs::FileInfo> link = fs::Lstat(p);
    if (!link) continue;  // gone since the listing
    if (link->is_dir) {
      if (name == "vendor" || name == "testdata") continue;
      if (Error err = Walk(p, out)) return err;
    } else if (text::HasSuffix(name, ".go")) {
      Result<fs::FileInfo> target = link->is_symlink ? fs::Stat(p) : link;
      if (target && target->is_regular) out->push_back(p);
    }
  }
  return {};
}

}  // namespace

Result<std::vector<std::string>> SourcesOf(const std::string& arg) {
  std::string root;
  if (arg == "...") {
    root = ".";
  } else if (text::HasSuffix(arg, "/...")) {
    root = arg.substr(0, arg.size() - 4);
    if (root.empty()) root = "/";
  } else {
    Result<fs::FileInfo> info = fs::Stat(arg);
    if (!info || !info->is_dir) return std::vector<std::string>{arg};
    root = arg;
  }
  Result<fs::FileInfo> info = fs::Stat(root);
  if (!info) return info.error();
  if (!info->is_dir) return Error::New("stat " + root + ": not a directory");
  std::vector<std::string> files;
  if (Error err = Walk(root, &files)) return err;
  return files;
}

}  // namespace nuv::golint
