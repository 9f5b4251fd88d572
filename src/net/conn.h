// Connections with one deadline for the whole request: every wait (name
// resolution, connecting, the TLS handshake, reading and writing) ends when
// the deadline passes, with TimeoutError().
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace nuv::net {

struct Deadline {
  std::chrono::steady_clock::time_point at;

  static Deadline After(std::chrono::milliseconds d) { return {std::chrono::steady_clock::now() + d}; }
  // Milliseconds left, rounded up, 0 once passed.
  int RemainingMs() const;
};

// The error of a wait that reached the deadline (recognised with Is).
const Error& TimeoutError();

// A byte stream: a TCP connection, or TLS over one.
class Conn {
 public:
  virtual ~Conn() = default;
  // Up to n bytes; 0 at the end of the stream.
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
  virtual Error WriteAll(std::string_view data) = 0;
};

class TcpConn : public Conn {
 public:
  explicit TcpConn(int fd, Deadline deadline) : fd_(fd), deadline_(deadline) {}
  ~TcpConn() override;
  TcpConn(const TcpConn&) = delete;
  TcpConn& operator=(const TcpConn&) = delete;

  Result<size_t> Read(char* buf, size_t n) override;
  Error WriteAll(std::string_view data) override;
  Deadline Expiry() const { return deadline_; }

 private:
  int fd_;
  Deadline deadline_;
};

// Resolves host and connects to its addresses in turn (as the resolver
// sorts them) until one answers. Errors read like
// "dial tcp 127.0.0.1:9: connect: connection refused" or
// "dial tcp: lookup name: no such host".
Result<std::unique_ptr<TcpConn>> Dial(const std::string& host, int port, Deadline deadline);

}  // namespace nuv::net
