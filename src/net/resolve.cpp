#include "net/resolve.h"

#include <ares.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <optional>

#include "base/env.h"
#include "base/sys.h"
#include "base/text.h"
#include "net/resolve_system.h"

namespace nuv::net {

namespace {

// How long a lookup that has addresses of one family waits for the other's
// answer (the resolution delay of RFC 8305).
constexpr std::chrono::milliseconds kResolutionDelay{50};
// The retry schedule: c-ares doubles the wait after each round over the
// servers, so four rounds of t, 2t, 4t and 8t fit the time left when t is a
// fifteenth of it.
constexpr int kRounds = 4;
constexpr int kRoundsWeight = 15;
constexpr int kMinTryMs = 10;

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

// The address itself when host is an IPv4 or IPv6 literal.
std::optional<Address> Literal(const std::string& host) {
  Address a;
  auto* in = reinterpret_cast<sockaddr_in*>(&a.addr);
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&a.addr);
  if (inet_pton(AF_INET, host.c_str(), &in->sin_addr) == 1) {
    in->sin_family = AF_INET;
    a.len = sizeof(sockaddr_in);
    return a;
  }
  if (inet_pton(AF_INET6, host.c_str(), &in6->sin6_addr) == 1) {
    in6->sin6_family = AF_INET6;
    a.len = sizeof(sockaddr_in6);
    return a;
  }
  return std::nullopt;
}

// Drives the channel until finished() holds or the deadline passes.
template <typename Finished>
void Wait(ares_channel channel, const Finished& finished, Deadline deadline) {
  while (!finished()) {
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
    for (nfds_t i = 0; i < n && !finished(); ++i) {
      if (fds[i].revents == 0) continue;
      bool in = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
      bool out = (fds[i].revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
      ares_process_fd(channel, in ? fds[i].fd : ARES_SOCKET_BAD, out ? fds[i].fd : ARES_SOCKET_BAD);
    }
  }
}

// A c-ares channel that looks names up in the hosts file ("f") or in DNS
// ("b"), with the retry schedule fitted to the time left.
class Channel {
 public:
  Error Open(const char* lookups, Deadline deadline) {
    ares_options options{};
    std::string order = lookups;
    options.lookups = order.data();
    int mask = ARES_OPT_LOOKUPS;
    if (order == "b") {
      options.timeout = std::max(kMinTryMs, deadline.RemainingMs() / kRoundsWeight);
      options.tries = kRounds;
      mask |= ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES;
    }
    int rc = ares_init_options(&channel_, &options, mask);
    return rc == ARES_SUCCESS ? Error() : Error::New(ares_strerror(rc));
  }
  ~Channel() {
    if (channel_ != nullptr) ares_destroy(channel_);  // cancels unfinished lookups (their callbacks still run)
  }
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  void Start(const std::string& host, int family, Lookup* lookup) {
    ares_addrinfo_hints hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    ares_getaddrinfo(channel_, host.c_str(), nullptr, &hints, &OnAnswer, lookup);
  }
  ares_channel Get() const { return channel_; }

 private:
  ares_channel channel_ = nullptr;
};

// The name has no address of the lookup's family.
bool NotFound(const Lookup& l) {
  return l.status == ARES_ENOTFOUND || l.status == ARES_ENODATA || (l.status == ARES_SUCCESS && l.found.empty());
}

// The RFC 6724 precedence of a destination, raised by 100 when the system
// has a route and a source address for it (rules 1 and 6 of its order).
int Preference(const Address& a) {
  int precedence = 35;  // IPv4, as ::ffff:0:0/96
  if (a.addr.ss_family == AF_INET6) {
    const auto* b = reinterpret_cast<const sockaddr_in6*>(&a.addr)->sin6_addr.s6_addr;
    static const unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    bool mapped = std::all_of(b, b + 10, [](unsigned char c) { return c == 0; }) && b[10] == 0xff && b[11] == 0xff;
    bool compat = std::all_of(b, b + 12, [](unsigned char c) { return c == 0; });
    if (std::memcmp(b, kLoopback, 16) == 0) {
      precedence = 50;
    } else if (mapped) {
      precedence = 35;
    } else if (b[0] == 0x20 && b[1] == 0x02) {
      precedence = 30;  // 6to4
    } else if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0 && b[3] == 0) {
      precedence = 5;  // Teredo
    } else if ((b[0] & 0xfe) == 0xfc) {
      precedence = 3;  // unique local
    } else if (compat || (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) || (b[0] == 0x3f && b[1] == 0xfe)) {
      precedence = 1;  // IPv4-compatible, site-local, 6bone
    } else {
      precedence = 40;
    }
  }
  // A UDP connect sends nothing; it fails when no route leads there.
  int fd = sys::DatagramSocket(a.addr.ss_family);
  bool routed = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.len) == 0;
  if (fd >= 0) close(fd);
  return precedence + (routed ? 100 : 0);
}

// Both families' addresses in one order: each family keeps the order the
// resolver sorted it in, and the two are merged by Preference.
std::vector<Address> Merge(const std::vector<Address>& v6, const std::vector<Address>& v4) {
  if (v6.empty() || v4.empty()) return v6.empty() ? v4 : v6;
  std::vector<int> p6, p4;
  for (const Address& a : v6) p6.push_back(Preference(a));
  for (const Address& a : v4) p4.push_back(Preference(a));
  std::vector<Address> out;
  size_t i = 0, j = 0;
  while (i < v6.size() || j < v4.size()) {
    if (j == v4.size() || (i < v6.size() && p6[i] >= p4[j])) {
      out.push_back(v6[i++]);
    } else {
      out.push_back(v4[j++]);
    }
  }
  return out;
}

// The names DNS is asked for, in order, by resolv.conf's search and ndots
// rules; each is absolute (a final dot), so that c-ares searches no further.
std::vector<std::string> SearchNames(ares_channel channel, const std::string& host) {
  if (!host.empty() && host.back() == '.') return {host};
  int ndots = 1;
  std::vector<std::string> domains;
  ares_options o{};
  int mask = 0;
  if (ares_save_options(channel, &o, &mask) == ARES_SUCCESS) {
    ndots = o.ndots;
    for (int i = 0; i < o.ndomains; ++i) {
      std::string d = o.domains[i];
      if (!d.empty() && d.back() == '.') d.pop_back();
      if (!d.empty()) domains.push_back(d);
    }
    ares_destroy_options(&o);
  }
  bool as_is_first = std::count(host.begin(), host.end(), '.') >= ndots;
  std::vector<std::string> names;
  if (as_is_first) names.push_back(host + ".");
  for (const std::string& d : domains) names.push_back(host + "." + d + ".");
  if (!as_is_first) names.push_back(host + ".");
  return names;
}

// True for localhost and its subdomains, which DNS is never asked about (RFC 6761).
bool IsLocalhost(const std::string& host) {
  std::string h = text::ToLower(host);
  if (!h.empty() && h.back() == '.') h.pop_back();
  return h == "localhost" || text::HasSuffix(h, ".localhost");
}

// The system's resolver: c-ares, reading /etc/hosts and /etc/resolv.conf
// itself. The hosts file is asked first, for both families at once. DNS then
// gets each name of the search list in turn, with one lookup per family; the
// first name with an address of either family is the answer, and an answer
// lost for one family holds the other up by kResolutionDelay at most.
Result<std::vector<Address>> LookupName(const std::string& host, Deadline deadline) {
  static bool library_ready = false;
  if (!library_ready) {
    if (int rc = ares_library_init(ARES_LIB_INIT_ALL); rc != ARES_SUCCESS) return Error::New(ares_strerror(rc));
    library_ready = true;
  }
  std::list<Lookup> lookups;  // outlive the channels, whose destruction may still call back
  {
    Channel files;
    if (Error err = files.Open("f", deadline)) return err;
    Lookup& hosts = lookups.emplace_back();
    files.Start(host, AF_UNSPEC, &hosts);  // answered at once (a miss reads ECONNREFUSED): no sockets
    if (hosts.done && !NotFound(hosts) && hosts.status == ARES_SUCCESS) return hosts.found;
  }
  if (IsLocalhost(host)) return Error::New("no such host");
  Channel dns;
  if (Error err = dns.Open("b", deadline)) return err;
  for (const std::string& name : SearchNames(dns.Get(), host)) {
    Lookup& v6 = lookups.emplace_back();
    Lookup& v4 = lookups.emplace_back();
    dns.Start(name, AF_INET6, &v6);
    dns.Start(name, AF_INET, &v4);
    auto both = [&] { return v6.done && v4.done; };
    auto usable = [](const Lookup& l) { return l.done && !l.found.empty(); };
    Wait(
        dns.Get(), [&] { return both() || usable(v6) || usable(v4); }, deadline);
    if (!both() && (usable(v6) || usable(v4))) {
      Deadline delay = Deadline::After(kResolutionDelay);
      Wait(dns.Get(), both, delay.at < deadline.at ? delay : deadline);
    }
    if (!v6.found.empty() || !v4.found.empty()) return Merge(v6.found, v4.found);
    if (!both()) return TimeoutError();
    if (NotFound(v6) && NotFound(v4)) continue;
    int status = NotFound(v6) ? v4.status : v6.status;
    if (status == ARES_ETIMEOUT) return TimeoutError();  // every try of the schedule went unanswered
    return Error::New(ares_strerror(status));
  }
  return Error::New("no such host");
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
  std::vector<Address> found;
  if (auto literal = Literal(host)) {
    found.push_back(*literal);  // connected to as it is: no resolver is asked
  } else {
    auto looked_up = env::GOOS() == "darwin" ? LookupWithSystem(host, deadline) : LookupName(host, deadline);
    std::string prefix = "lookup " + host + ": ";
    if (!looked_up) {
      const Error& err = looked_up.error();
      if (Is(err, TimeoutError())) return Error::WithCause(prefix + TimeoutError().Text(), TimeoutError());
      return Error::New(prefix + err.Text());
    }
    found = std::move(*looked_up);
  }
  for (Address& a : found) SetPort(&a, port);
  return found;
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
