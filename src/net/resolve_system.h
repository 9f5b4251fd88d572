// Name resolution by the system's own resolver, getaddrinfo(3): what the
// program uses on macOS, where it honours /etc/resolver/* and the split DNS
// of VPN clients that /etc/resolv.conf does not show. getaddrinfo cannot be
// cancelled or bounded, so the lookup runs on a thread of its own; when the
// deadline passes first the caller gets the timeout and the thread is left
// to finish on its own, owning everything it touches.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "net/conn.h"
#include "net/resolve.h"

namespace nuv::net {

// A blocking lookup of host's stream addresses: an EAI_* code, 0 with the
// addresses in *out (in the resolver's order, ports unset).
using SystemLookup = std::function<int(const std::string& host, std::vector<Address>* out)>;

// getaddrinfo through the system seam.
int GetaddrinfoLookup(const std::string& host, std::vector<Address>* out);

// host's addresses from lookup, ports unset, as Resolve takes a name's: the
// error is TimeoutError() itself when the deadline passes first, else "no
// such host" or the resolver's own message (Resolve puts "lookup <host>: "
// before it).
Result<std::vector<Address>> LookupWithSystem(const std::string& host, Deadline deadline,
                                              const SystemLookup& lookup = GetaddrinfoLookup);

}  // namespace nuv::net
