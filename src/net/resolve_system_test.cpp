#include "net/resolve_system.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <chrono>
#include <future>
#include <memory>

#include "base/env.h"

namespace nuv::net {
namespace {

Address V4(const char* ip) {
  Address a;
  auto* in = reinterpret_cast<sockaddr_in*>(&a.addr);
  in->sin_family = AF_INET;
  inet_pton(AF_INET, ip, &in->sin_addr);
  a.len = sizeof(sockaddr_in);
  return a;
}

Address V6(const char* ip) {
  Address a;
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&a.addr);
  in6->sin6_family = AF_INET6;
  inet_pton(AF_INET6, ip, &in6->sin6_addr);
  a.len = sizeof(sockaddr_in6);
  return a;
}

Deadline Soon() { return Deadline::After(std::chrono::seconds(5)); }

TEST(LookupWithSystem, KeepsTheResolversOrder) {
  auto got = LookupWithSystem("registry.test", Soon(), [](const std::string& host, std::vector<Address>* out) {
    EXPECT_EQ(host, "registry.test");
    *out = {V6("::1"), V4("127.0.0.1")};
    return 0;
  });
  ASSERT_TRUE(got.Ok()) << got.error().Text();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].String(), "[::1]:0");
  EXPECT_EQ((*got)[1].String(), "127.0.0.1:0");
}

TEST(LookupWithSystem, ErrorsReadLikeTheOtherResolvers) {
  struct Case {
    int rc;
    std::string want;
  };
  const Case cases[] = {
      {EAI_NONAME, "no such host"},
      {0, "no such host"},  // an answer without addresses
      {EAI_AGAIN, gai_strerror(EAI_AGAIN)},
  };
  for (const Case& c : cases) {
    auto got = LookupWithSystem("h.test", Soon(), [&](const std::string&, std::vector<Address>*) { return c.rc; });
    ASSERT_FALSE(got.Ok());
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

TEST(LookupWithSystem, TheDeadlineEndsTheWaitNotTheLookup) {
  // The lookup hangs until released; the caller must get its timeout first.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto finished = std::make_shared<std::promise<void>>();
  std::future<void> lookup_done = finished->get_future();
  auto got = LookupWithSystem("slow.test", Deadline::After(std::chrono::milliseconds(50)),
                              [released, finished](const std::string&, std::vector<Address>* out) {
                                released.wait_for(std::chrono::seconds(30));
                                *out = {V4("127.0.0.1")};
                                finished->set_value();
                                return 0;
                              });
  ASSERT_FALSE(got.Ok());
  EXPECT_TRUE(Is(got.error(), TimeoutError()));
  // The abandoned lookup still ends cleanly on its own thread.
  release->set_value();
  EXPECT_EQ(lookup_done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(Resolve, UsesTheSystemResolverOnDarwin) {
  // Linux builds leave getaddrinfo out (static C library): the system seam
  // answers EAI_FAIL there, which shows the darwin branch was taken without
  // any lookup leaving the machine.
  env::Current().goos = "darwin";
  auto got = Resolve("name.invalid", 443, Soon());
  env::ResetPlatform();
#if defined(__linux__)
  ASSERT_FALSE(got.Ok());
  EXPECT_EQ(got.error().Text(), std::string("lookup name.invalid: ") + gai_strerror(EAI_FAIL));
#else
  EXPECT_FALSE(got.Ok());
#endif
}

}  // namespace
}  // namespace nuv::net
