// `nuv upgrade`: flags → install::Upgrade → text or compact JSON.
#include "cli/format.h"
#include "cli/handlers.h"
#include "cli/progress.h"
#include "install/upgrade.h"

namespace nuv::cli {

namespace {

Error PrintUpgradeJSON(std::ostream& out, const install::UpgradeResult& r, bool check_only) {
  const install::UpgradeStatus& st = r.status;
  if (check_only) {
    return emitJSON(
        out, json::Value{{"current", st.current}, {"latest", st.latest}, {"upgrade_available", st.upgrade_available}});
  }
  return emitJSON(out, json::Value{{"current", st.current},
                                   {"latest", st.latest},
                                   {"method", "npm"},
                                   {"upgrade_available", r.upgraded},
                                   {"upgraded", r.upgraded}});
}

void PrintUpgradeText(std::ostream& out, const install::UpgradeResult& r, bool check_only) {
  const install::UpgradeStatus& st = r.status;
  if (r.upgraded) {
    out << "nuv upgraded via npm (" << st.current << " \u2192 " << st.latest << ").\n";
  } else if (check_only && st.upgrade_available) {
    out << "nuv " << st.current << " \u2192 " << st.latest << "\n";
  } else {
    out << "nuv is up to date (" << st.current << ")\n";
  }
}

}  // namespace

Error RunUpgrade(const IO& io, const install::UpgradeOptions& opts) {
  auto r = install::Upgrade(opts, ProgressOf(io, opts.json));
  if (!r) return r.error();
  if (opts.json) return PrintUpgradeJSON(io.out, *r, opts.check_only);
  PrintUpgradeText(io.out, *r, opts.check_only);
  return Error();
}

}  // namespace nuv::cli
