#include "hooks/spec_context.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <ostream>

#include "base/env.h"
#include "base/fspath.h"
#include "base/path.h"
#include "build_info.h"
#include "speccontext/speccontext.h"

namespace nuv::hooks {

namespace {

// The line in one write(2) (repeated only for a partial write), after
// whatever stdio still holds; false when it did not all go out.
bool WriteStdout(const std::string& line) {
  std::fflush(stdout);
  size_t done = 0;
  while (done < line.size()) {
    ssize_t w = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

// A tool call that passed every gate, with what it is checked against.
struct Gated {
  Event ev;
  std::string gate;
  std::string repo;
  speccontext::Switches sw;

  speccontext::ToolCall Call() const { return {ev.IsBash(), ev.Command(), ev.CWD, ev.SessionID, ev.AgentID}; }
};

// The gates on the event's text; nullopt when the hook has nothing to do.
std::optional<Gated> PassGates(std::string data, const std::string& version) {
  Result<Event> ev = decodeEvent(std::move(data), kSpecContextEvent);
  if (!ev || !(ev->IsBash() || ev->IsEdit())) return std::nullopt;
  auto gate = gatePath(*ev);
  if (!gate) return std::nullopt;
  auto cfg = config::Load();
  if (!cfg) return std::nullopt;
  if (!inOrvaneServiceRepo(*gate, &*cfg)) return std::nullopt;
  std::string repo = cfg->ResolvedRepoPath();
  speccontext::Switches sw = speccontext::loadSpecHooksConfig(repo, version);
  if (!sw.Any()) return std::nullopt;
  return Gated{std::move(*ev), std::move(*gate), std::move(repo), sw};
}

// The whole hook, whatever the event comes from and the line goes to: the
// switch, the event, the gates, the domain's answer, its line, then its
// marker committed. Nothing escapes towards the tool call.
int Run(const std::function<Result<std::string>()>& read, const std::string& version,
        const std::function<bool(const std::string&)>& write) {
  try {
    if (env::Get("NUV_SPEC_CONTEXT_OFF") == "1") return 0;
    Result<std::string> data = read();
    if (!data) return 0;
    std::optional<Gated> g = PassGates(std::move(*data), version);
    if (!g) return 0;
    std::optional<speccontext::Answer> answer = speccontext::runGated(g->Call(), g->gate, g->repo, g->sw);
    if (answer) speccontext::Settle(*answer, write(answer->Line()));
  } catch (...) {
  }
  return 0;
}

}  // namespace

int RunHookSpecContext() {
  // The answer line goes out in a single write(2) whatever its length (stdio
  // would split a long line at its buffer size). A reader that went away
  // must not turn the hook's exit status into a signal death: the write
  // fails instead, and the hook still exits 0. The event is read straight
  // from the descriptor and no stream is set up at all.
  std::signal(SIGPIPE, SIG_IGN);
  return Run([] { return ReadAll(STDIN_FILENO); }, build::kVersion, WriteStdout);
}

int RunSpecContext(std::istream& in, std::ostream& out) { return RunSpecContext(in, out, build::kVersion); }

int RunSpecContext(std::istream& in, std::ostream& out, const std::string& version) {
  return Run([&in] { return ReadAll(in); }, version,
             [&out](const std::string& line) {
               out.write(line.data(), static_cast<std::streamsize>(line.size()));
               out.flush();
               return static_cast<bool>(out);
             });
}

std::optional<std::string> gatePath(const Event& ev) {
  if (fspath::TooLong(ev.CWD)) return std::nullopt;
  if (ev.IsBash()) {
    if (ev.CWD.empty()) return std::nullopt;
    return fspath::resolveExistingPrefix(path::Clean(ev.CWD));
  }
  std::string_view file = ev.FilePath();
  if (file.empty() || fspath::TooLong(file)) return std::nullopt;
  return fspath::resolveExistingPrefix(fspath::absolutize(file, ev.CWD));
}

bool inOrvaneServiceRepo(const std::string& path, const config::Config* cfg) {
  if (cfg == nullptr || cfg->ProjectParentDir.empty()) return false;
  if (!fspath::underDir(path, cfg->ProjectParentDir)) return false;
  if (fspath::underDir(path, cfg->ResolvedRepoPath())) return false;
  return !fspath::underDir(path, cfg->ProjectParentDir + "/nuv-cli");
}

}  // namespace nuv::hooks
