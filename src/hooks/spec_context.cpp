#include "hooks/spec_context.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ostream>
#include <streambuf>

#include "base/env.h"
#include "base/fspath.h"
#include "base/path.h"
#include "build_info.h"
#include "speccontext/speccontext.h"

namespace nuv::hooks {

namespace {

// An unbuffered stream buffer on a file descriptor: each write of the stream
// is one write(2) (repeated only for a partial write), and a failed write
// fails the stream, so the hook knows whether its line went out.
class FdWriter : public std::streambuf {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n) {
      ssize_t w = ::write(fd_, s + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += w;
    }
    return done;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }

 private:
  int fd_;
};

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

}  // namespace

int RunHookSpecContext() {
  // The decision line goes out in a single write(2) whatever its length
  // (stdio would split a long line at its buffer size). A reader that went
  // away must not turn the hook's exit status into a signal death: the write
  // fails instead, and the hook still exits 0. The event is read straight
  // from the descriptor and the output stream is made only when there is
  // something to say: a call outside the service projects sets up no stream.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    if (env::Get("NUV_SPEC_CONTEXT_OFF") == "1") return 0;
    Result<std::string> data = ReadAll(STDIN_FILENO);
    if (!data) return 0;
    std::optional<Gated> g = PassGates(std::move(*data), build::kVersion);
    if (!g) return 0;
    std::fflush(stdout);
    FdWriter buf(STDOUT_FILENO);
    std::ostream direct(&buf);
    return speccontext::runGated(g->Call(), g->gate, g->repo, g->sw, direct);
  } catch (...) {
    return 0;
  }
}

int RunSpecContext(std::istream& in, std::ostream& out) { return RunSpecContext(in, out, build::kVersion); }

int RunSpecContext(std::istream& in, std::ostream& out, const std::string& version) {
  try {
    if (env::Get("NUV_SPEC_CONTEXT_OFF") == "1") return 0;
    Result<std::string> data = ReadAll(in);
    if (!data) return 0;
    std::optional<Gated> g = PassGates(std::move(*data), version);
    if (!g) return 0;
    return speccontext::runGated(g->Call(), g->gate, g->repo, g->sw, out);
  } catch (...) {
    // Fail open: nothing escapes towards the tool call.
    return 0;
  }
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
