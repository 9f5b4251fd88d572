// The process environment, the user's home directory and the platform names,
// reached through one replaceable table so in-process tests can swap them.
// The program itself never changes the table.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace nuv::env {

struct Platform {
  // Value of an environment variable; nullopt when unset.
  std::function<std::optional<std::string>(const std::string&)> getenv;
  // The user's home directory: $HOME, else the current user's entry in the
  // user database (/etc/passwd read directly on Linux, getpwuid_r on macOS);
  // error "$HOME is not defined" when neither gives one.
  std::function<Result<std::string>()> home;
  // Whether the file system holding the existing directory compares names
  // without regard to case and Unicode normalisation (pathconf
  // _PC_CASE_SENSITIVE on macOS; never on Linux). Asked only on darwin.
  std::function<bool(const std::string&)> names_ignore_case;
  std::string goos;    // "linux", "darwin", ... (Go names)
  std::string goarch;  // "amd64", "arm64", ...
};

// The table in force. Tests may assign fields; restore with ResetPlatform().
Platform& Current();
void ResetPlatform();

inline std::optional<std::string> Get(const std::string& name) { return Current().getenv(name); }
// Value of the variable, "" when unset.
inline std::string GetOr(const std::string& name, const std::string& fallback = "") {
  auto v = Current().getenv(name);
  return v ? *v : fallback;
}
// The home directory of the first entry for uid in a password file's text
// (passwd(5) lines); "" when there is none or its directory is empty.
std::string PasswdHome(std::string_view db, unsigned uid);

inline Result<std::string> Home() { return Current().home(); }
inline const std::string& GOOS() { return Current().goos; }
inline const std::string& GOARCH() { return Current().goarch; }

}  // namespace nuv::env
