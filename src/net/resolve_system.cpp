#include "net/resolve_system.h"

#include <netdb.h>
#include <netinet/in.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "base/sys.h"

namespace nuv::net {

namespace {

// What the lookup thread and the waiting caller share; whichever lets go last
// frees it.
struct Pending {
  std::mutex mu;
  std::condition_variable answered;
  bool done = false;
  int rc = 0;
  std::vector<Address> found;
};

}  // namespace

int GetaddrinfoLookup(const std::string& host, std::vector<Address>* out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int rc = sys::SystemGetaddrinfo(host.c_str(), &hints, &list);
  if (rc != 0) return rc;
  for (const addrinfo* n = list; n != nullptr; n = n->ai_next) {
    if (n->ai_family != AF_INET && n->ai_family != AF_INET6) continue;
    if (n->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Address a;
    std::memcpy(&a.addr, n->ai_addr, n->ai_addrlen);
    a.len = n->ai_addrlen;
    out->push_back(a);
  }
  sys::SystemFreeaddrinfo(list);
  return 0;
}

Result<std::vector<Address>> LookupWithSystem(const std::string& host, Deadline deadline, const SystemLookup& lookup) {
  auto pending = std::make_shared<Pending>();
  try {
    std::thread([pending, host, lookup] {
      std::vector<Address> found;
      const int rc = lookup(host, &found);
      std::lock_guard<std::mutex> hold(pending->mu);
      pending->done = true;
      pending->rc = rc;
      pending->found = std::move(found);
      pending->answered.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return Error::New(e.what());
  }
  std::unique_lock<std::mutex> hold(pending->mu);
  if (!pending->answered.wait_until(hold, deadline.at, [&] { return pending->done; })) {
    return TimeoutError();
  }
  if (pending->rc == EAI_NONAME || (pending->rc == 0 && pending->found.empty())) {
    return Error::New("no such host");
  }
#if defined(EAI_NODATA) && EAI_NODATA != EAI_NONAME
  if (pending->rc == EAI_NODATA) return Error::New("no such host");
#endif
  if (pending->rc != 0) return Error::New(gai_strerror(pending->rc));
  return std::move(pending->found);
}

}  // namespace nuv::net
