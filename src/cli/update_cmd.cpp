// `nuv update`: flags → install::Update → text or the compact JSON document.
#include "cli/format.h"
#include "cli/handlers.h"
#include "cli/progress.h"
#include "install/update.h"

namespace nuv::cli {

namespace {

std::string ShortRev(const std::string& rev) { return rev.empty() ? "unknown" : rev.substr(0, 12); }

json::Record ToJSON(const install::UpdateCLIResult& r) {
  json::Record o = json::Record::object();
  if (!r.Current.empty()) o["current"] = r.Current;
  if (!r.Latest.empty()) o["latest"] = r.Latest;
  o["upgrade_available"] = r.UpgradeAvailable;
  o["upgraded"] = r.Upgraded;
  o["skipped"] = r.Skipped;
  if (!r.failure.empty()) o["error"] = r.failure;
  return o;
}

json::Record ToJSON(const install::UpdateResult& r) {
  json::Record repo = json::Record::object();
  repo["path"] = r.Repo.Path;
  if (!r.Repo.CurrentRev.empty()) repo["current_rev"] = r.Repo.CurrentRev;
  if (!r.Repo.LatestRev.empty()) repo["latest_rev"] = r.Repo.LatestRev;
  repo["update_available"] = r.Repo.UpdateAvailable;
  repo["updated"] = r.Repo.Updated;
  repo["changed"] = r.Repo.Changed;
  if (!r.Repo.Changelog.empty()) repo["changelog"] = r.Repo.Changelog;

  json::Record o = json::Record::object();
  o["upgrade_available"] = r.UpgradeAvailable;
  o["upgraded"] = r.Upgraded;
  o["changed"] = r.Changed;
  if (!r.SkippedReason.empty()) o["skipped_reason"] = r.SkippedReason;
  if (!r.failure.empty()) o["error"] = r.failure;
  o["cli"] = ToJSON(r.CLI);
  o["repo"] = repo;
  if (r.Symlinks) {
    json::Record links = json::Record::object();
    if (!r.Symlinks->Created.empty()) links["created"] = r.Symlinks->Created;
    if (!r.Symlinks->Removed.empty()) links["removed"] = r.Symlinks->Removed;
    o["symlinks"] = links;
  }
  return o;
}

// The end of a check run in text mode; the rest was said as progress.
void PrintCheckSummary(std::ostream& out, const install::UpdateResult& r) {
  if (r.Repo.UpdateAvailable) {
    out << "NUV repo update available: " << ShortRev(r.Repo.CurrentRev) << " \u2192 " << ShortRev(r.Repo.LatestRev)
        << "\n";
  } else {
    out << "NUV repo is up to date (" << ShortRev(r.Repo.CurrentRev) << ")\n";
  }
  out << "\nCheck complete.\n";
}

}  // namespace

Error RunUpdate(const IO& io, const install::UpdateOptions& opts) {
  const install::UpdateResult r = install::Update(opts, ProgressOf(io, opts.json));
  if (r.err) {
    // In JSON mode the document carries the failure and is the whole report.
    if (!opts.json) return r.err;
    (void)emitJSON(io.out, ToJSON(r));  // the exit status reports the failure either way
    return ErrQuietExit;
  }
  if (opts.json) return emitJSON(io.out, ToJSON(r));
  if (opts.check) PrintCheckSummary(io.out, r);
  return Error();
}

}  // namespace nuv::cli
