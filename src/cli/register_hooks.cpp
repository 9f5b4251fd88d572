// The hook entries in ~/.claude/settings.json: which executable may be
// written into them, the installs, and the register-go-lint,
// register-spec-context and unregister-spec-context commands.
#include <ostream>

#include "base/env.h"
#include "base/path.h"
#include "base/text.h"
#include "cli/format.h"
#include "cli/handlers.h"
#include "cli/register.h"
#include "cli/seams.h"
#include "registrar/hooks.h"
#include "workspace/paths.h"

namespace nuv::cli {

std::string effectiveGOOS() { return env::GOOS(); }

bool isPathUnder(const std::string& p, const std::string& dir) {
  Result<std::string> rel = path::Rel(path::Clean(dir), path::Clean(p));
  if (!rel) return false;
  return *rel != "." && *rel != ".." && !text::HasPrefix(*rel, "../");
}

std::string refuseHookBinaryReason(const std::string& p) {
  if (text::HasSuffix(p, ".test")) return "go-test binary";
  std::string tmp = env::GetOr("TMPDIR");
  if (tmp.empty()) tmp = "/tmp";
  if (isPathUnder(p, tmp) || isPathUnder(p, "/tmp")) return "temp-dir binary will not survive cleanup";
  return "";
}

Result<std::string> hookExecutablePath() {
  // The seam gives the operating system's answer; tests replace it.
  Result<std::string> exe = seams().hookExecutable();
  if (!exe) return Error::Wrap("cannot resolve nuv binary path", exe.error());
  if (exe->empty()) return Error::New("cannot resolve nuv binary path: empty path");
  if (std::string reason = refuseHookBinaryReason(*exe); !reason.empty()) {
    return Error::New("refusing to register " + *exe + " as a hook command: " + reason);
  }
  return *exe;
}

Result<std::string> installGoLintHook() {
  if (effectiveGOOS() == "windows") return Error::New("go-lint hook is POSIX-only on this version of nuv-cli");
  Result<std::string> exe = hookExecutablePath();
  if (!exe) return exe.error();
  Result<std::string> settings = workspace::UserClaudeSettingsPath();
  if (!settings) return settings.error();
  // Three separate locked mutations: the retired entries go first.
  if (Error err = registrar::RemoveGoRulesHook(*settings)) return err;
  if (Error err = registrar::RemoveGoLintHook(*settings)) return err;
  if (Error err = registrar::InjectGoLintPostHook(*settings, *exe)) return err;
  return settings;
}

Result<std::string> installSpecContextHook() {
  if (effectiveGOOS() == "windows") return Error::New("spec-context hook is POSIX-only on this version of nuv-cli");
  Result<std::string> exe = hookExecutablePath();
  if (!exe) return exe.error();
  Result<std::string> settings = workspace::UserClaudeSettingsPath();
  if (!settings) return settings.error();
  if (Error err = registrar::InjectSpecContextHook(*settings, *exe)) return err;
  return settings;
}

bool registerGoLintHook(std::ostream& err) {
  if (effectiveGOOS() == "windows") return false;
  Result<std::string> r = installGoLintHook();
  if (!r) {
    err << "warn: go-lint hook registration failed: " << r.error().text() << "\n";
    return false;
  }
  return true;
}

bool registerSpecContextHook(std::ostream& err) {
  if (effectiveGOOS() == "windows") return false;
  Result<std::string> r = installSpecContextHook();
  if (!r) {
    err << "warn: spec-context hook registration failed: " << r.error().text() << "\n";
    return false;
  }
  return true;
}

Error RunRegisterGoLint(const IO& io, bool json) {
  Result<std::string> settings = installGoLintHook();
  if (!settings) return emitGoLint(io.out, json, "error", settings.error().text(), ErrQuietExit);
  return emitGoLint(io.out, json, "registered", "Orvane Go lint post hook registered in " + *settings, Error());
}

Error RunRegisterSpecContext(const IO& io, bool json) {
  Result<std::string> settings = installSpecContextHook();
  if (!settings) return emitGoLint(io.out, json, "error", settings.error().text(), ErrQuietExit);
  return emitGoLint(io.out, json, "registered", "Orvane spec-context hook registered in " + *settings, Error());
}

Error RunUnregisterSpecContext(const IO& io, bool json) {
  Result<std::string> settings = workspace::UserClaudeSettingsPath();
  if (!settings) return emitGoLint(io.out, json, "error", settings.error().text(), ErrQuietExit);
  if (Error err = registrar::RemoveSpecContextHook(*settings)) {
    return emitGoLint(io.out, json, "error", err.text(), ErrQuietExit);
  }
  return emitGoLint(io.out, json, "unregistered", "Orvane spec-context hook removed from " + *settings, Error());
}

}  // namespace nuv::cli
