// nuv-docgen: writes the reference pages into a source tree, or checks that
// the committed pages are what the command tree generates.
//
//   nuv-docgen --write <source-dir>   regenerate man/*.1 and docs/reference/*.md
//   nuv-docgen --check <source-dir>   exit 1 listing every page that differs
#include <iostream>
#include <set>
#include <string>

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "cli/root.h"
#include "docgen/render.h"

namespace {

const char* const kDirs[] = {"man", "docs/reference"};

// Generated-looking files in the page directories that the tree no longer has.
std::set<std::string> Strays(const std::string& src, const std::vector<nuv::docgen::Page>& pages) {
  std::set<std::string> want;
  for (const auto& p : pages) want.insert(p.path);
  std::set<std::string> stray;
  for (const char* dir : kDirs) {
    auto names = nuv::fs::ReadDir(nuv::path::Join({src, dir}));
    if (!names) continue;
    for (const std::string& n : *names) {
      std::string rel = std::string(dir) + "/" + n;
      bool page = nuv::text::HasPrefix(n, "nuv") && (nuv::text::HasSuffix(n, ".1") || nuv::text::HasSuffix(n, ".md"));
      if (page && want.count(rel) == 0) stray.insert(rel);
    }
  }
  return stray;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "--write" && mode != "--check") {
    std::cerr << "usage: nuv-docgen --write|--check <source-dir>\n";
    return 2;
  }
  const std::string src = argv[2];
  auto root = nuv::cli::NewRootCommand();
  auto pages = nuv::docgen::Pages(*root);
  if (!pages) {
    std::cerr << "nuv-docgen: " << pages.error().Text() << "\n";
    return 1;
  }

  if (mode == "--write") {
    for (const char* dir : kDirs) {
      if (nuv::Error err = nuv::fs::MkdirAll(nuv::path::Join({src, dir}), 0755)) {
        std::cerr << "nuv-docgen: " << err.Text() << "\n";
        return 1;
      }
    }
    for (const std::string& rel : Strays(src, *pages)) {
      if (nuv::Error err = nuv::fs::Remove(nuv::path::Join({src, rel}))) {
        std::cerr << "nuv-docgen: " << err.Text() << "\n";
        return 1;
      }
    }
    for (const auto& p : *pages) {
      auto have = nuv::fs::ReadFile(nuv::path::Join({src, p.path}));
      if (have && *have == p.text) continue;
      if (nuv::Error err = nuv::fs::WriteFile(nuv::path::Join({src, p.path}), p.text, 0644)) {
        std::cerr << "nuv-docgen: " << err.Text() << "\n";
        return 1;
      }
    }
    return 0;
  }

  int stale = 0;
  for (const auto& p : *pages) {
    auto have = nuv::fs::ReadFile(nuv::path::Join({src, p.path}));
    if (!have) {
      std::cerr << "missing: " << p.path << "\n";
      ++stale;
    } else if (*have != p.text) {
      std::cerr << "differs: " << p.path << "\n";
      ++stale;
    }
  }
  for (const std::string& rel : Strays(src, *pages)) {
    std::cerr << "no longer generated: " << rel << "\n";
    ++stale;
  }
  if (stale > 0) {
    std::cerr << stale << " reference page(s) out of date; run `cmake --build build --target docs` and commit them\n";
    return 1;
  }
  return 0;
}
