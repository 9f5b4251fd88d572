// Effects that tests replace: module-wide function values the handlers call
// instead of the operation itself. The program never changes them.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/error.h"
#include "base/process.h"

namespace nuv::install {

struct Seams {
  // The running version (Version).
  std::function<std::string()> currentVersion;
  // The newest release tag from the registry, within the time limit.
  std::function<Result<std::string>(std::chrono::milliseconds)> latestReleaseLookup;
  // The child process that installs the newest CLI globally through npm.
  std::function<process::Command()> npmInstallCommand;
  // Looks npm up on PATH; the lookup error, or an empty Error when found.
  std::function<Error()> npmLookPath;
  // The running executable's path.
  std::function<Result<std::string>()> hookExecutable;
};

// The seams in force; tests assign fields and restore with ResetSeams().
Seams& ActiveSeams();
void ResetSeams();

}  // namespace nuv::install
