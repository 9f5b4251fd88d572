#include "net/proxy.h"

#include <gtest/gtest.h>

#include <map>

#include "base/env.h"

namespace nuv::net {
namespace {

class Proxy : public ::testing::Test {
 protected:
  void TearDown() override { env::ResetPlatform(); }
  void Env(std::map<std::string, std::string> vars) {
    env::Current().getenv = [vars](const std::string& name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
  // The proxy's "host:port" for url, "" for a direct connection.
  std::string For(const std::string& url) {
    auto u = ParseURL(url);
    EXPECT_TRUE(u.Ok());
    auto p = ProxyFor(*u);
    if (!p) return "error: " + p.error().Text();
    return *p ? (*p)->HostPort() : "";
  }
};

TEST_F(Proxy, SchemeAndCase) {
  Env({{"HTTPS_PROXY", "http://upper:3128"}, {"https_proxy", "lower:3129"}, {"http_proxy", "plain:8080"}});
  EXPECT_EQ(For("https://registry.test/x"), "upper:3128");  // upper case wins
  EXPECT_EQ(For("http://registry.test/x"), "plain:8080");   // scheme-less: http, its own port

  Env({{"https_proxy", "lower:3129"}});
  EXPECT_EQ(For("https://registry.test/x"), "lower:3129");
  EXPECT_EQ(For("http://registry.test/x"), "");  // no proxy for http set

  Env({{"HTTPS_PROXY", ""}, {"https_proxy", "lower:3129"}});  // an empty value counts as unset
  EXPECT_EQ(For("https://registry.test/x"), "lower:3129");
}

TEST_F(Proxy, CGIEnvironmentDoesNotTrustUpperCaseHTTPProxy) {
  Env({{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "evil:1"}});
  EXPECT_EQ(For("http://registry.test/x"), "");
  Env({{"REQUEST_METHOD", "GET"}, {"http_proxy", "fine:2"}});
  EXPECT_EQ(For("http://registry.test/x"), "fine:2");
}

TEST_F(Proxy, NoProxyRules) {
  struct Case {
    const char* no_proxy;
    const char* url;
    bool direct;
  };
  const Case cases[] = {
      {"", "https://localhost:8443/", true},  // loopback is always direct
      {"", "https://127.0.0.2/", true},
      {"", "https://[::1]/", true},
      {"", "https://registry.test/", false},
      {"*", "https://registry.test/", true},
      {"registry.test", "https://registry.test/", true},
      {"registry.test", "https://mirror.registry.test/", true},
      {"registry.test", "https://evilregistry.test/", false},
      {".registry.test", "https://registry.test/", false},
      {".registry.test", "https://mirror.registry.test/", true},
      {"*.registry.test", "https://mirror.registry.test/", true},
      {" other.test , REGISTRY.TEST ", "https://registry.test/", true},
      {"registry.test:443", "https://registry.test/", true},
      {"registry.test:8443", "https://registry.test/", false},
      {"10.1.0.0/16", "https://10.1.2.3/", true},
      {"10.1.0.0/16", "https://10.2.2.3/", false},
      {"10.1.2.3", "https://10.1.2.3/", true},
      {"fd00::/8", "https://[fd12::1]/", true},
      {"fd00::1", "https://[fd00::1]/", true},
      {"10.1.0.0/16", "https://registry.test/", false},  // names are not resolved for the rules
  };
  for (const Case& c : cases) {
    Env({{"HTTPS_PROXY", "proxy.test:3128"}, {"NO_PROXY", c.no_proxy}});
    EXPECT_EQ(For(c.url), c.direct ? "" : "proxy.test:3128") << "NO_PROXY=" << c.no_proxy << " " << c.url;
  }
  Env({{"https_proxy", "proxy.test:3128"}, {"no_proxy", "registry.test"}});
  EXPECT_EQ(For("https://registry.test/"), "");
}

TEST_F(Proxy, BadSettings) {
  Env({{"HTTPS_PROXY", "socks5://proxy.test:1080"}});
  EXPECT_EQ(For("https://registry.test/"),
            "error: invalid proxy address \"socks5://proxy.test:1080\": unsupported proxy scheme \"socks5\"");
  Env({{"HTTPS_PROXY", "http://proxy.test:port"}});
  EXPECT_EQ(For("https://registry.test/"),
            "error: invalid proxy address \"http://proxy.test:port\": parse \"http://proxy.test:port\": invalid port "
            "\"port\"");
}

}  // namespace
}  // namespace nuv::net
