// `nuv hook spec-context`: the PreToolUse spec-context hook.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <streambuf>

#include "cli/handlers.h"
#include "speccontext/run.h"

namespace nuv::cli {

namespace {

// An unbuffered stream buffer on a file descriptor: each write of the stream
// is one write(2) (repeated only for a partial write), and a failed write
// fails the stream, so the hook knows whether its line went out.
class fdWriter : public std::streambuf {
 public:
  explicit fdWriter(int fd) : fd_(fd) {}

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

int RunHookSpecContext(std::istream& in, std::ostream& out) {
  if (&out != &std::cout) return speccontext::Run(in, out);
  // The process's standard output: the decision line goes out in a single
  // write(2) whatever its length (stdio would split a long line at its buffer size).
  // A reader that went away must not turn the hook's exit status into a
  // signal death: the write fails instead, and the hook still exits 0.
  std::signal(SIGPIPE, SIG_IGN);
  std::cout.flush();
  fdWriter buf(STDOUT_FILENO);
  std::ostream direct(&buf);
  return speccontext::Run(in, direct);
}

}  // namespace nuv::cli
