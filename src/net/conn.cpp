#include "net/conn.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "base/sys.h"
#include "net/resolve.h"

namespace nuv::net {

namespace {

// Waits until fd is ready for events; false when the deadline passes first.
Result<bool> WaitReady(int fd, short events, int timeout_ms) {
  for (;;) {
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, timeout_ms);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return Error::FromErrno("poll", "", errno);
  }
}

// One connection attempt, bounded by its own share of the time.
Result<int> Connect(const Address& a, Deadline share) {
  int fd = sys::StreamSocket(a.addr.ss_family);
  if (fd < 0) return Error::FromErrno("socket", "", errno);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.len) != 0 && errno != EINPROGRESS) {
    int e = errno;
    close(fd);
    return Error::FromErrno("connect", "", e);
  }
  auto ready = WaitReady(fd, POLLOUT, share.RemainingMs());
  int err = 0;
  socklen_t len = sizeof(err);
  if (ready && *ready && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
  }
  close(fd);
  if (!ready) return ready.error();
  if (!*ready) return TimeoutError();
  return Error::FromErrno("connect", "", err);
}

}  // namespace

int Deadline::RemainingMs() const {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(at - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

const Error& TimeoutError() {
  static const Error kTimeout = Error::Sentinel("i/o timeout");
  return kTimeout;
}

TcpConn::~TcpConn() { close(fd_); }

Result<size_t> TcpConn::Read(char* buf, size_t n) {
  for (;;) {
    ssize_t got = recv(fd_, buf, n, 0);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Error::FromErrno("read", "", errno);
    auto ready = WaitReady(fd_, POLLIN, deadline_.RemainingMs());
    if (!ready) return ready.error();
    if (!*ready) return TimeoutError();
  }
}

Error TcpConn::WriteAll(std::string_view data) {
  while (!data.empty()) {
    ssize_t put = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (put >= 0) {
      data.remove_prefix(static_cast<size_t>(put));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Error::FromErrno("write", "", errno);
    auto ready = WaitReady(fd_, POLLOUT, deadline_.RemainingMs());
    if (!ready) return ready.error();
    if (!*ready) return TimeoutError();
  }
  return Error();
}

Result<std::unique_ptr<TcpConn>> Dial(const std::string& host, int port, Deadline deadline) {
  auto addrs = Resolve(host, port, deadline);
  if (!addrs) return Error::Wrap("dial tcp", addrs.error());
  // Each address gets an equal share of the time left, but at least two
  // seconds when that much is left, so one silent address cannot use it all
  // up and a short limit still goes to the first.
  Error first;
  for (size_t i = 0; i < addrs->size(); ++i) {
    int left = deadline.RemainingMs();
    if (left == 0) break;
    int share = left / static_cast<int>(addrs->size() - i);
    if (share < 2000) share = std::min(left, 2000);
    auto fd = Connect((*addrs)[i], Deadline::After(std::chrono::milliseconds(share)));
    if (fd) return std::make_unique<TcpConn>(*fd, deadline);
    if (!first) first = Error::Wrap("dial tcp " + (*addrs)[i].String(), fd.error());
  }
  if (!first) first = Error::WithCause("dial tcp " + host + ": " + TimeoutError().Text(), TimeoutError());
  return first;
}

}  // namespace nuv::net
