// Host-name resolution without the C library's name service: /etc/hosts
// first, then DNS to the servers of /etc/resolv.conf with its search, ndots,
// timeout and attempts rules, asking for A and AAAA records. c-ares reads
// both files itself; address literals are taken as they are. On macOS the
// system's resolver answers instead (resolve_system.h).
#pragma once

#include <sys/socket.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "net/conn.h"

namespace nuv::net {

struct Address {
  sockaddr_storage addr{};
  socklen_t len = 0;
  std::string String() const;  // "127.0.0.1:443", "[::1]:443"
};

// The addresses of host with the given port, in the order to try them
// (RFC 6724 destination order). Errors read "lookup <host>: no such host"
// or carry TimeoutError() when the deadline passes first.
Result<std::vector<Address>> Resolve(const std::string& host, int port, Deadline deadline);

}  // namespace nuv::net
