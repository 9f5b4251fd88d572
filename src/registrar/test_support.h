// Helpers for the registrar tests: the shared throw-away directory and small file utilities.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/path.h"
#include "base/test_support.h"
#include "base/text.h"

namespace nuv::registrar::testing {

using nuv::fixtures::TempDir;

inline void WriteText(const std::string& p, const std::string& content) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << content;
  ASSERT_TRUE(f.good()) << p;
}

inline std::string ReadText(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline bool PathExists(const std::string& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0;
}

inline mode_t ModeOf(const std::string& p) {
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Names in dir that start with prefix, sorted.
inline std::vector<std::string> NamesWithPrefix(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  auto names = fs::ReadDir(dir);
  if (!names) return out;
  for (const auto& n : *names) {
    if (text::HasPrefix(n, prefix)) out.push_back(n);
  }
  return out;
}

}  // namespace nuv::registrar::testing
