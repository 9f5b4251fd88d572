#include "net/url.h"

#include <gtest/gtest.h>

namespace nuv::net {
namespace {

TEST(ParseURL, Parts) {
  struct Case {
    const char* raw;
    const char* scheme;
    const char* host;
    int port;
    const char* target;
    const char* host_port;
    const char* authority;
  };
  const Case cases[] = {
      {"https://registry.example.test/vyr-nuv-cli/latest", "https", "registry.example.test", 443, "/vyr-nuv-cli/latest",
       "registry.example.test:443", "registry.example.test"},
      {"HTTP://Example.TEST:8080", "http", "example.test", 8080, "/", "example.test:8080", "example.test:8080"},
      {"http://127.0.0.1:4873/a?b=c#frag", "http", "127.0.0.1", 4873, "/a?b=c", "127.0.0.1:4873", "127.0.0.1:4873"},
      {"https://[::1]:8443/x", "https", "::1", 8443, "/x", "[::1]:8443", "[::1]:8443"},
      {"https://[::1]/x", "https", "::1", 443, "/x", "[::1]:443", "[::1]"},
      {"http://h/a b/\xc3\xa9", "http", "h", 80, "/a%20b/%C3%A9", "h:80", "h"},
      {"http://h?q", "http", "h", 80, "/?q", "h:80", "h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    auto u = ParseURL(c.raw);
    ASSERT_TRUE(u.Ok()) << u.error().Text();
    EXPECT_EQ(u->scheme, c.scheme);
    EXPECT_EQ(u->host, c.host);
    EXPECT_EQ(u->port, c.port);
    EXPECT_EQ(u->RequestTarget(), c.target);
    EXPECT_EQ(u->HostPort(), c.host_port);
    EXPECT_EQ(u->Authority(), c.authority);
  }
}

TEST(ParseURL, UserInformation) {
  auto u = ParseURL("http://me%40corp:p%3Ass@proxy.test:3128");
  ASSERT_TRUE(u.Ok());
  EXPECT_TRUE(u->has_user);
  EXPECT_EQ(u->user, "me@corp");
  EXPECT_EQ(u->password, "p:ss");
  EXPECT_EQ(u->host, "proxy.test");
  EXPECT_EQ(u->String(), "http://proxy.test:3128/");  // never written back out
}

TEST(ParseURL, Refusals) {
  struct Case {
    const char* raw;
    const char* error;
  };
  const Case cases[] = {
      {"registry.test/latest", "parse \"registry.test/latest\": missing protocol scheme"},
      {"http://h/a\r\nX-Injected: 1",
       "parse \"http://h/a\\r\\nX-Injected: 1\": net/url: invalid control character in URL"},
      {"http://h:99999/", "parse \"http://h:99999/\": invalid port \"99999\""},
      {"http://h:x/", "parse \"http://h:x/\": invalid port \"x\""},
      {"http://[::1/", "parse \"http://[::1/\": missing ']' in host"},
      {"http://a b/", "parse \"http://a b/\": invalid host \"a b\""},
      {"http://u:%zz@h/", "parse \"http://u:%zz@h/\": invalid userinfo"},
  };
  for (const Case& c : cases) {
    auto u = ParseURL(c.raw);
    ASSERT_FALSE(u.Ok()) << c.raw;
    EXPECT_EQ(u.error().Text(), c.error);
  }
}

TEST(ResolveReference, Forms) {
  auto base = ParseURL("https://registry.test:8443/a/b/latest?x=1");
  ASSERT_TRUE(base.Ok());
  struct Case {
    const char* ref;
    const char* want;
  };
  const Case cases[] = {
      {"http://other.test/c", "http://other.test/c"},
      {"//cdn.test/d", "https://cdn.test/d"},
      {"/root?y=2", "https://registry.test:8443/root?y=2"},
      {"sibling", "https://registry.test:8443/a/b/sibling"},
      {"../up/./there", "https://registry.test:8443/a/up/there"},
      {"../../../../too-far", "https://registry.test:8443/too-far"},
      {"?y=2", "https://registry.test:8443/a/b/latest?y=2"},
      {"", "https://registry.test:8443/a/b/latest?x=1"},
      {"./", "https://registry.test:8443/a/b/"},
  };
  for (const Case& c : cases) {
    auto u = ResolveReference(*base, c.ref);
    ASSERT_TRUE(u.Ok()) << c.ref << ": " << u.error().Text();
    EXPECT_EQ(u->String(), c.want) << c.ref;
  }
  EXPECT_FALSE(ResolveReference(*base, "/a\nb").Ok());
}

}  // namespace
}  // namespace nuv::net
