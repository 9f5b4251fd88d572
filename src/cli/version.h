// The version report of `nuv version`.
#pragma once

#include <string>

#include "base/json.h"

namespace nuv::cli {

struct VersionInfo {
  std::string Binary;      // binary_version
  std::string GitCommit;   // git_commit, left out when empty
  std::string GoVersion;   // go_version: the toolchain that built the program
  std::string GOOS;        // goos
  std::string GOARCH;      // goarch
  std::string KitVersion;  // kit_version, left out when empty

  json::Record ToJSON() const;
};

// The latest tag of the nuv repo, or "unknown".
std::string loadKitVersion();
VersionInfo CollectVersionInfo();

}  // namespace nuv::cli
