// The doctor's checks of the host's view: the settings files as Claude Code
// loads them, the managed settings that can switch user hooks off, and the
// Claude Code release on PATH against the floors (install/host_view.h).
#include <algorithm>
#include <chrono>

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/text.h"
#include "install/doctor.h"
#include "install/doctor_internal.h"
#include "install/host_view.h"
#include "registrar/claude_paths.h"
#include "registrar/hooks.h"

namespace nuv::install {

namespace {

constexpr std::chrono::milliseconds kVersionTimeout{5000};

SettingsFile ReadSettingsFile(const std::string& p) {
  SettingsFile f{p, json::Value(), ""};
  auto data = fs::ReadFile(p, fs::kClaudeFileMax);
  if (!data) {
    f.problem = data.error().Text();
    return f;
  }
  auto doc = json::Parse(*data);
  if (!doc) {
    f.problem = "invalid JSON: " + doc.error().Text();
  } else if (!doc->is_object()) {
    f.problem = "not a JSON object";
  } else {
    f.doc = std::move(*doc);
  }
  return f;
}

// The program's own entries, which `doctor --fix` re-registers or removes:
// in the user's settings file, the hooks it registers and the retired ones.
bool IsOwnEntry(const SettingsFile& f, const std::string& command) {
  auto user = registrar::UserClaudeSettingsPath();
  return user && f.path == *user && !command.empty() &&
         (registrar::isSpecContextCommand(command) || registrar::IsSessionStartCommand(command) ||
          registrar::isGoLintPostCommand(command) || registrar::isGoLintCommand(command) ||
          registrar::isGoRulesCommand(command));
}

std::string Describe(const std::string& file, const SettingsProblem& p) {
  std::string out = file + " " + p.where;
  if (!p.command.empty()) out += " (" + json::EncodeString(text::Printable(p.command)) + ")";
  return out + ": " + p.reason + " (" + p.effect + ")";
}

}  // namespace

void LoadHostView(Installation* inst) {
  std::vector<std::string> paths;
  if (auto user = registrar::UserClaudeSettingsPath()) paths.push_back(*user);
  if (auto cwd = fs::Getwd()) {
    for (const char* name : {".claude/settings.json", ".claude/settings.local.json"}) {
      paths.push_back(path::Join({*cwd, name}));
    }
  }
  std::vector<std::string> seen;  // the user's file is the project's too when run in the home directory
  for (const std::string& p : paths) {
    if (!fs::Exists(p)) continue;
    std::string real = fs::EvalSymlinks(p).value_or(p);
    if (std::find(seen.begin(), seen.end(), real) != seen.end()) continue;
    seen.push_back(real);
    inst->host_settings.push_back(ReadSettingsFile(p));
  }
  const std::string dir = ManagedSettingsDir(env::GOOS());
  std::vector<std::string> managed = {path::Join({dir, "managed-settings.json"})};
  const std::string drop_ins = path::Join({dir, "managed-settings.d"});
  if (auto names = fs::ReadDir(drop_ins)) {
    for (const std::string& name : *names) {
      if (text::HasSuffix(name, ".json")) managed.push_back(path::Join({drop_ins, name}));
    }
  }
  for (const std::string& p : managed) {
    if (fs::Exists(p)) inst->managed_settings.push_back(ReadSettingsFile(p));
  }
}

DoctorCheck CheckHostSettings(const Installation& inst) {
  const char* name = "host-settings";
  std::vector<std::string> problems, files;
  bool foreign = false;
  for (const SettingsFile& f : inst.host_settings) {
    files.push_back(f.path);
    if (!f.problem.empty()) {
      problems.push_back(f.path + ": " + f.problem + " (Claude Code ignores the file)");
      foreign = true;
      continue;
    }
    for (const SettingsProblem& p : HostSettingsProblems(f.doc)) {
      problems.push_back(Describe(f.path, p));
      foreign = foreign || !IsOwnEntry(f, p.command);
    }
  }
  if (!problems.empty()) {
    const char* remedy = foreign ? " — fix or remove it by hand (`nuv doctor --fix` edits only nuv's own entries)"
                                 : " — run `nuv doctor --fix`";
    return {name, false, text::JoinStrings(problems, "; ") + remedy};
  }
  if (files.empty()) return {name, true, "no settings files"};
  return {name, true, "every hook entry loads (" + text::JoinStrings(files, ", ") + ")"};
}

DoctorCheck CheckManagedSettings(const Installation& inst) {
  const char* name = "managed-settings";
  std::vector<std::string> problems, files;
  for (const SettingsFile& f : inst.managed_settings) {
    files.push_back(f.path);
    if (!f.problem.empty()) {
      problems.push_back(f.path + ": " + f.problem + ", so Claude Code applies none of its settings");
      continue;
    }
    for (const std::string& s : ManagedHookSwitches(f.doc)) problems.push_back(f.path + ": " + s);
  }
  if (!problems.empty()) {
    return {
        name, false,
        text::JoinStrings(problems, "; ") + " — ask this machine's administrator (nuv never changes managed settings)"};
  }
  if (files.empty()) return {name, true, "none in " + ManagedSettingsDir(env::GOOS())};
  return {name, true, "user hooks allowed (" + text::JoinStrings(files, ", ") + ")"};
}

DoctorCheck CheckHostVersion(const Installation& /*inst*/) {
  const char* name = "host-version";
  auto claude = process::LookPath("claude");
  if (!claude) return {name, true, "Claude Code not found on PATH — not checked"};
  process::Command cmd;
  cmd.argv = {*claude, "--version"};
  cmd.stdin_null = true;
  cmd.env_set = {"DISABLE_AUTOUPDATER=1", "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"};
  cmd.timeout = kVersionTimeout;
  process::Outcome outcome;
  Error err = process::Run(cmd, &outcome);
  if (outcome.timed_out) return {name, false, "`" + *claude + " --version` gave no answer within 5 s"};
  if (err) return {name, false, "`" + *claude + " --version` failed: " + err.Text()};
  std::vector<long> version = ParseHostVersion(outcome.out);
  std::string first_line = text::TrimSpace(text::Split(outcome.out, "\n")[0]);
  if (version.empty()) {
    return {name, false,
            "`" + *claude + " --version` printed no version: " + json::EncodeString(text::Printable(first_line))};
  }
  std::string shown;
  for (long part : version) shown += (shown.empty() ? "" : ".") + std::to_string(part);
  const std::string host = "Claude Code " + shown + " (" + *claude + ")";
  std::vector<HostFloor> above = FloorsAbove(version);
  if (!above.empty()) {
    std::vector<std::string> lost;
    for (const HostFloor& f : above) lost.push_back("below " + std::string(f.version) + ": " + f.lost);
    return {name, false,
            host + ": " + text::JoinStrings(lost, "; ") + " — upgrade Claude Code to " + above.back().version +
                " or newer (supported: " + kOldestSupportedHost + " to " + kNewestSupportedHost + ")"};
  }
  if (CompareVersions(version, ParseHostVersion(kNewestSupportedHost)) > 0) {
    return {name, true, host + ", newer than the newest tested (" + kNewestSupportedHost + ")"};
  }
  return {name, true, host};
}

bool HostRefusesOwnEntry(const Installation& inst, const char* event, registrar::Recogniser recognise) {
  auto user = registrar::UserClaudeSettingsPath();
  if (!user) return false;
  const std::string prefix = std::string("hooks.") + event + ".";
  for (const SettingsFile& f : inst.host_settings) {
    if (f.path != *user) continue;
    for (const SettingsProblem& p : HostSettingsProblems(f.doc)) {
      if (text::HasPrefix(p.where, prefix) && !p.command.empty() && recognise(p.command)) return true;
    }
  }
  return false;
}

void NameForeignRefusals(const Installation& inst, std::vector<DoctorRepair>* out) {
  for (const SettingsFile& f : inst.host_settings) {
    if (!f.problem.empty()) {
      out->push_back({"host-settings", "leave " + f.path + " as it is",
                      Error::New(f.problem + ", and nuv edits only its own entries — repair or remove it by hand")});
      continue;
    }
    for (const SettingsProblem& p : HostSettingsProblems(f.doc)) {
      if (IsOwnEntry(f, p.command)) continue;
      out->push_back({"host-settings", "leave " + f.path + " " + p.where + " as it is",
                      Error::New("not nuv's: " + Describe(f.path, p) + " — fix or remove it by hand")});
    }
  }
}

}  // namespace nuv::install
