// Host-name resolution without the C library's name service. An address
// literal is the address itself: no resolver is asked. A name is looked up
// by the system's resolver (on Linux LookupName in resolve.cpp, c-ares; on
// macOS the system's getaddrinfo, resolve_system.h): with c-ares the
// hosts file first, then DNS to the servers of /etc/resolv.conf for each
// name of its search list in turn, one lookup for A and one for AAAA records
// (the first name with an address of either family answers). Retries
// follow the request's deadline, not resolv.conf's timeout and attempts:
// c-ares's rounds (t, 2t, 4t, 8t) fit the time left, so a lost answer costs
// a short wait, never the whole budget. Once one family has addresses, the
// other's answer is waited for 50 ms at most (RFC 8305's resolution delay).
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
