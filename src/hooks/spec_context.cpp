#include "hooks/spec_context.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <streambuf>

#include "base/env.h"
#include "base/hookpath.h"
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

}  // namespace

int RunHookSpecContext(std::istream& in) {
  // The decision line goes out in a single write(2) whatever its length
  // (stdio would split a long line at its buffer size). A reader that went
  // away must not turn the hook's exit status into a signal death: the write
  // fails instead, and the hook still exits 0.
  std::signal(SIGPIPE, SIG_IGN);
  std::cout.flush();
  FdWriter buf(STDOUT_FILENO);
  std::ostream direct(&buf);
  return RunSpecContext(in, direct);
}

int RunSpecContext(std::istream& in, std::ostream& out) { return RunSpecContext(in, out, build::kVersion); }

int RunSpecContext(std::istream& in, std::ostream& out, const std::string& version) {
  try {
    if (env::Get("NUV_SPEC_CONTEXT_OFF") == "1") return 0;
    Result<std::string> data = readAll(in);
    if (!data) return 0;
    Result<Event> ev = decodeEvent(std::move(*data), kSpecContextEvent);
    if (!ev || !(ev->IsBash() || ev->IsEdit())) return 0;
    auto gate = gatePath(*ev);
    if (!gate) return 0;
    auto cfg = config::Load();
    if (!cfg) return 0;
    if (!inOrvaneServiceRepo(*gate, &*cfg)) return 0;
    std::string repo = cfg->ResolvedRepoPath();
    speccontext::Switches sw = speccontext::loadSpecHooksConfig(repo, version);
    if (!sw.any()) return 0;
    speccontext::ToolCall call{ev->IsBash(), ev->Command(), ev->CWD, ev->SessionID, ev->AgentID};
    return speccontext::runGated(call, *gate, repo, sw, out);
  } catch (...) {
    // Fail open: nothing escapes towards the tool call.
    return 0;
  }
}

std::optional<std::string> gatePath(const Event& ev) {
  if (hookpath::tooLong(ev.CWD)) return std::nullopt;
  if (ev.IsBash()) {
    if (ev.CWD.empty()) return std::nullopt;
    return hookpath::resolveExistingPrefix(path::Clean(ev.CWD));
  }
  std::string_view file = ev.FilePath();
  if (file.empty() || hookpath::tooLong(file)) return std::nullopt;
  return hookpath::resolveExistingPrefix(hookpath::absolutize(file, ev.CWD));
}

bool inOrvaneServiceRepo(const std::string& path, const config::Config* cfg) {
  if (cfg == nullptr || cfg->ProjectParentDir.empty()) return false;
  if (!hookpath::underDir(path, cfg->ProjectParentDir)) return false;
  if (hookpath::underDir(path, cfg->ResolvedRepoPath())) return false;
  return !hookpath::underDir(path, cfg->ProjectParentDir + "/nuv-cli");
}

}  // namespace nuv::hooks
