#include "install/upgrade.h"

#include "base/process.h"
#include "base/text.h"
#include "config/config.h"
#include "install/hook_copy_internal.h"
#include "install/progress_internal.h"
#include "install/register.h"
#include "install/register_internal.h"
#include "install/rules_link.h"
#include "install/rules_link_internal.h"
#include "install/seams.h"
#include "install/upgrade_internal.h"
#include "notify/release_check.h"

namespace nuv::install {

Result<UpgradeStatus> checkUpgradeStatus(std::chrono::milliseconds limit) {
  UpgradeStatus st;
  st.current = ActiveSeams().currentVersion();
  auto latest = ActiveSeams().latestReleaseLookup(limit);
  if (!latest) return latest.error();
  if (latest->empty()) return Error::New("npm registry returned empty version");
  st.latest = text::Printable(*latest);
  st.upgrade_available = notify::semverGreater(st.latest, st.current);
  return st;
}

Error installNpmUpgrade(const Progress& p, ChildOutput npm_output) {
  process::Command cmd = ActiveSeams().npmInstallCommand();
  cmd.err = process::Stream::kInherit;
  if (npm_output == ChildOutput::kDiscard) {
    cmd.out = process::Stream::kDiscard;
  } else {
    cmd.out = process::Stream::kInherit;
    p.say << "Running " << text::JoinStrings(cmd.argv, " ") << " ...\n";
  }
  Flush(p);
  process::Outcome outcome;
  if (Error err = process::Run(cmd, &outcome)) return Error::Wrap("npm upgrade failed", err);
  return Error();
}

namespace {

// npm replaces only its own package: a nuv started from elsewhere (a copy on
// PATH, a build) keeps its version after the install, and so do the hooks
// that name it. Says so, and what to run.
void WarnIfNotReplaced(const Progress& p, const UpgradeStatus& st) {
  auto exe = ActiveSeams().hookExecutable();
  if (!exe) return;
  auto copy = HookCopyPath();
  if (InstalledByNpm(*exe) || (copy && *exe == *copy)) return;
  p.warn << "warn: npm installed " << st.latest << ", but this nuv (" << *exe
         << ") is not the one npm manages: it stays at " << st.current
         << ", and so do the hooks that name it — run `nuv register-go-lint` and `nuv register-spec-context`"
            " with the nuv that npm installed\n";
}

}  // namespace

Result<UpgradeResult> Upgrade(const UpgradeOptions& opts, const Progress& p) {
  if (!opts.check_only && ActiveSeams().npmLookPath()) {
    return Error::New("nuv upgrade requires npm. Install Node.js and re-run.");
  }
  auto st = checkUpgradeStatus(kUpgradeLookupLimit);
  if (!st) return Error::Wrap("fetch latest release", st.error());
  UpgradeResult r{*st, false};
  if (opts.check_only || !st->upgrade_available) return r;
  if (Error err = installNpmUpgrade(p, opts.json ? ChildOutput::kDiscard : ChildOutput::kTerminal)) return err;
  WarnIfNotReplaced(p, *st);
  // The new binary may live elsewhere: point the hooks and rules links at it.
  RegisterAllHooks(p.warn);
  ensureRulesLink(p, {}, config::ResolvedPath());
  r.upgraded = true;
  return r;
}

nuv::Error runCLIUpdateStep(const CLIUpdateStepOptions& opts, const Progress& p, UpdateCLIResult* cli,
                            std::string* skipped_reason) {
  auto st = checkUpgradeStatus(kUpgradeLookupLimit);
  if (!st) {
    cli->failure = st.error().Text();
    p.say << "CLI version check failed: " << st.error().Text() << "\n";
    if (opts.check) return nuv::Error::Wrap("fetch latest release", st.error());
    *skipped_reason = "cli version check failed";
    return nuv::Error();
  }
  cli->Current = st->current;
  cli->Latest = st->latest;
  cli->UpgradeAvailable = st->upgrade_available;
  p.say << "Current CLI version: " << st->current << "\n";
  p.say << "Latest CLI version: " << st->latest << "\n";
  if (!st->upgrade_available) {
    p.say << "Already on the latest CLI version (" << st->current << ")\n";
    return nuv::Error();
  }
  if (opts.check) {
    cli->Skipped = true;
    *skipped_reason = "check mode";
    p.say << "CLI update available: " << st->current << " \u2192 " << st->latest << "\n";
    return nuv::Error();
  }
  bool proceed = opts.yes;
  if (!opts.yes && opts.ask) {
    // Asked in JSON mode too: the person at the terminal decides.
    proceed = IsYes(Ask(p, "Update nuv CLI from " + st->current + " to " + st->latest + "? [y/N] "));
  }
  if (!proceed) {
    cli->Skipped = true;
    *skipped_reason = "cli upgrade declined";
    p.say << "Skipped CLI update.\n";
    return nuv::Error();
  }
  if (ActiveSeams().npmLookPath()) {
    return nuv::Error::New(
        "nuv update requires npm to upgrade the CLI. Install Node.js and re-run, or use `nuv update --check`");
  }
  if (nuv::Error err = installNpmUpgrade(p, opts.npm_output)) {
    cli->failure = err.Text();
    return err;
  }
  cli->Upgraded = true;
  WarnIfNotReplaced(p, *st);
  p.say << "nuv upgraded via npm (" << st->current << " \u2192 " << st->latest << ").\n";
  return nuv::Error();
}

}  // namespace nuv::install
