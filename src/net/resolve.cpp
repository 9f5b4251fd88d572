#include "net/resolve.h"

#include <ares.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "base/env.h"
#include "net/resolve_system.h"

namespace nuv::net {

namespace {

struct Lookup {
  bool done = false;
  int status = ARES_SUCCESS;
  std::vector<Address> found;
};

void OnAnswer(void* arg, int status, int /*timeouts*/, ares_addrinfo* result) {
  auto* lookup = static_cast<Lookup*>(arg);
  lookup->done = true;
  lookup->status = status;
  if (result == nullptr) return;
  for (ares_addrinfo_node* n = result->nodes; n != nullptr; n = n->ai_next) {
    if (n->ai_family != AF_INET && n->ai_family != AF_INET6) continue;
    if (n->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Address a;
    std::memcpy(&a.addr, n->ai_addr, n->ai_addrlen);
    a.len = n->ai_addrlen;
    lookup->found.push_back(a);
  }
  ares_freeaddrinfo(result);
}

void SetPort(Address* a, int port) {
  if (a->addr.ss_family == AF_INET) {
    reinterpret_cast<sockaddr_in*>(&a->addr)->sin_port = htons(static_cast<uint16_t>(port));
  } else {
    reinterpret_cast<sockaddr_in6*>(&a->addr)->sin6_port = htons(static_cast<uint16_t>(port));
  }
}

// Drives the channel until the lookup has answered or the deadline passes.
void Wait(ares_channel channel, Lookup* lookup, Deadline deadline) {
  while (!lookup->done) {
    int left = deadline.RemainingMs();
    if (left == 0) return;
    ares_socket_t socks[ARES_GETSOCK_MAXNUM];
    int bits = ares_getsock(channel, socks, ARES_GETSOCK_MAXNUM);
    pollfd fds[ARES_GETSOCK_MAXNUM];
    nfds_t n = 0;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short events = 0;
      if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
      if (events != 0) fds[n++] = pollfd{socks[i], events, 0};
    }
    timeval cap{left / 1000, (left % 1000) * 1000}, tv{};
    timeval* next = ares_timeout(channel, &cap, &tv);
    int wait_ms = static_cast<int>(next->tv_sec * 1000 + (next->tv_usec + 999) / 1000);
    int ready = poll(fds, n, wait_ms);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) {
      ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // the resolver's own timeouts
      continue;
    }
    for (nfds_t i = 0; i < n && !lookup->done; ++i) {
      if (fds[i].revents == 0) continue;
      bool in = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
      bool out = (fds[i].revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
      ares_process_fd(channel, in ? fds[i].fd : ARES_SOCKET_BAD, out ? fds[i].fd : ARES_SOCKET_BAD);
    }
  }
}

}  // namespace

std::string Address::String() const {
  char buf[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &in->sin_addr, buf, sizeof(buf));
    return std::string(buf) + ":" + std::to_string(ntohs(in->sin_port));
  }
  auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
  inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof(buf));
  return "[" + std::string(buf) + "]:" + std::to_string(ntohs(in6->sin6_port));
}

Result<std::vector<Address>> Resolve(const std::string& host, int port, Deadline deadline) {
  std::string prefix = "lookup " + host + ": ";
  if (env::GOOS() == "darwin") {
    auto found = LookupWithSystem(host, deadline);
    if (!found && Is(found.error(), TimeoutError())) {
      return Error::WithCause(prefix + TimeoutError().Text(), TimeoutError());
    }
    if (!found) return Error::New(prefix + found.error().Text());
    for (Address& a : *found) SetPort(&a, port);
    return found;
  }
  static bool library_ready = false;
  if (!library_ready) {
    if (int rc = ares_library_init(ARES_LIB_INIT_ALL); rc != ARES_SUCCESS) {
      return Error::New(prefix + ares_strerror(rc));
    }
    library_ready = true;
  }
  ares_options options{};
  char order[] = "fb";  // the hosts file, then DNS, whatever nsswitch.conf names
  options.lookups = order;
  ares_channel channel = nullptr;
  if (int rc = ares_init_options(&channel, &options, ARES_OPT_LOOKUPS); rc != ARES_SUCCESS) {
    return Error::New(prefix + ares_strerror(rc));
  }
  Lookup lookup;
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  ares_getaddrinfo(channel, host.c_str(), nullptr, &hints, &OnAnswer, &lookup);
  Wait(channel, &lookup, deadline);
  bool answered = lookup.done;
  ares_destroy(channel);  // cancels an unfinished lookup (its callback still runs)
  if (!answered) return Error::WithCause(prefix + TimeoutError().Text(), TimeoutError());
  if (lookup.status == ARES_ENOTFOUND || lookup.status == ARES_ENODATA ||
      (lookup.status == ARES_SUCCESS && lookup.found.empty())) {
    return Error::New(prefix + "no such host");
  }
  if (lookup.status != ARES_SUCCESS) return Error::New(prefix + ares_strerror(lookup.status));
  for (Address& a : lookup.found) SetPort(&a, port);
  return lookup.found;
}

}  // namespace nuv::net

// c-ares can look service names up (getservbyname, getservbyport_r), which
// would bring the C library's name-service modules into the program. Ports
// are always passed as numbers here, so those calls never happen; on Linux
// the linker sends c-ares's references to these stand-ins instead (--wrap,
// src/net/CMakeLists.txt). They live in this file so that they are linked
// whenever c-ares is.
extern "C" {
servent* __wrap_getservbyname(const char* /*name*/, const char* /*proto*/) { return nullptr; }
int __wrap_getservbyport_r(int /*port*/, const char* /*proto*/, servent* /*entry*/, char* /*buf*/, size_t /*len*/,
                           servent** result) {
  *result = nullptr;
  return ENOENT;
}
}
