#include "cli/upgrade.h"

#include <iostream>

#include "base/text.h"
#include "cli/handlers.h"
#include "cli/prompt.h"
#include "cli/register.h"
#include "cli/rules_file.h"
#include "cli/seams.h"
#include "config/config.h"
#include "notify/release_check.h"

namespace nuv::cli {

namespace {

constexpr std::chrono::seconds kLookupLimit{5};

Error WriteLine(std::ostream& out, const std::string& line) {
  out << line << "\n";
  out.flush();
  if (!out) return Error::New("write output: I/O error");
  return Error();
}

bool IsYes(const std::string& answer) {
  std::string a = text::ToLower(answer);
  return a == "y" || a == "yes";
}

}  // namespace

Error emitJSON(std::ostream& out, const json::Value& v) { return WriteLine(out, json::Encode(v)); }
Error emitJSON(std::ostream& out, const json::Record& v) { return WriteLine(out, json::Encode(v)); }

json::Record ToJSON(const updateCLIResult& r) {
  json::Record o = json::Record::object();
  if (!r.Current.empty()) o["current"] = r.Current;
  if (!r.Latest.empty()) o["latest"] = r.Latest;
  o["upgrade_available"] = r.UpgradeAvailable;
  o["upgraded"] = r.Upgraded;
  o["skipped"] = r.Skipped;
  if (!r.Error.empty()) o["error"] = r.Error;
  return o;
}

Result<upgradeStatus> checkUpgradeStatus(std::chrono::milliseconds limit) {
  upgradeStatus st;
  st.current = seams().currentVersion();
  auto latest = seams().latestReleaseLookup(limit);
  if (!latest) return latest.error();
  if (latest->empty()) return Error::New("npm registry returned empty version");
  st.latest = *latest;
  st.upgrade_available = notify::semverGreater(st.latest, st.current);
  return st;
}

Error installNpmUpgrade(const IO& io, bool json) {
  process::Command cmd = seams().npmInstallCommand();
  cmd.err = process::Stream::kInherit;
  if (json) {
    cmd.out = process::Stream::kDiscard;
  } else {
    cmd.out = process::Stream::kInherit;
    io.out << "Running " << text::JoinStrings(cmd.argv, " ") << " ...\n";
  }
  io.out.flush();
  process::Outcome outcome;
  if (Error err = process::Run(cmd, &outcome)) return Error::Wrap("npm upgrade failed", err);
  return Error();
}

Error runNpmUpgrade(const IO& io, bool json, const std::string& current, const std::string& latest) {
  if (Error err = installNpmUpgrade(io, json)) return err;
  // The new binary may live elsewhere: point the hooks and rules links at it.
  registerGoLintHook(io.err);
  registerSpecContextHook(io.err);
  ensureRulesLink(io, false, false, config::ResolvedPath());
  if (json) {
    return emitJSON(io.out, json::Value{{"current", current},
                                        {"latest", latest},
                                        {"method", "npm"},
                                        {"upgrade_available", true},
                                        {"upgraded", true}});
  }
  io.out << "nuv upgraded via npm (" << current << " \u2192 " << latest << ").\n";
  return Error();
}

Error RunUpgrade(const IO& io, bool check_only, bool json) {
  if (!check_only && seams().npmLookPath()) {
    return Error::New("nuv upgrade requires npm. Install Node.js and re-run.");
  }
  auto st = checkUpgradeStatus(kLookupLimit);
  if (!st) return Error::Wrap("fetch latest release", st.error());
  if (check_only) {
    if (json) {
      return emitJSON(io.out, json::Value{{"current", st->current},
                                          {"latest", st->latest},
                                          {"upgrade_available", st->upgrade_available}});
    }
    if (st->upgrade_available) {
      io.out << "nuv " << st->current << " \u2192 " << st->latest << "\n";
    } else {
      io.out << "nuv is up to date (" << st->current << ")\n";
    }
    return Error();
  }
  if (st->upgrade_available) return runNpmUpgrade(io, json, st->current, st->latest);
  if (json) {
    return emitJSON(io.out, json::Value{{"current", st->current},
                                        {"latest", st->latest},
                                        {"method", "npm"},
                                        {"upgrade_available", false},
                                        {"upgraded", false}});
  }
  io.out << "nuv is up to date (" << st->current << ")\n";
  return Error();
}

Error runCLIUpdateStep(const IO& io, bool yes, bool check, bool json, updateCLIResult* cli,
                       std::string* skipped_reason) {
  auto st = checkUpgradeStatus(kLookupLimit);
  if (!st) {
    cli->Error = st.error().text();
    if (!json) io.out << "CLI version check failed: " << st.error().text() << "\n";
    if (check) return Error::Wrap("fetch latest release", st.error());
    *skipped_reason = "cli version check failed";
    return Error();
  }
  cli->Current = st->current;
  cli->Latest = st->latest;
  cli->UpgradeAvailable = st->upgrade_available;
  if (!json) {
    io.out << "Current CLI version: " << st->current << "\n";
    io.out << "Latest CLI version: " << st->latest << "\n";
  }
  if (!st->upgrade_available) {
    if (!json) io.out << "Already on the latest CLI version (" << st->current << ")\n";
    return Error();
  }
  if (check) {
    cli->Skipped = true;
    *skipped_reason = "check mode";
    if (!json) io.out << "CLI update available: " << st->current << " \u2192 " << st->latest << "\n";
    return Error();
  }
  bool proceed = yes;
  if (!yes && isTTY()) {
    // Asked in JSON mode too: the person at the terminal decides.
    io.out << "Update nuv CLI from " << st->current << " to " << st->latest << "? [y/N] ";
    io.out.flush();
    proceed = IsYes(readLine(io.in));
  }
  if (!proceed) {
    cli->Skipped = true;
    *skipped_reason = "cli upgrade declined";
    if (!json) io.out << "Skipped CLI update.\n";
    return Error();
  }
  if (seams().npmLookPath()) {
    return Error::New(
        "nuv update requires npm to upgrade the CLI. Install Node.js and re-run, or use `nuv update --check`");
  }
  if (Error err = installNpmUpgrade(io, json)) {
    cli->Error = err.text();
    return err;
  }
  cli->Upgraded = true;
  if (!json) io.out << "nuv upgraded via npm (" << st->current << " \u2192 " << st->latest << ").\n";
  return Error();
}

}  // namespace nuv::cli
