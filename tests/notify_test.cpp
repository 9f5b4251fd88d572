// Black-box tests of the release notifier against a local registry stand-in:
// the cache's fresh, stale, discarded and foreign-version states, failures
// and the gate that keeps hooks and lint runs off the network.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/fs.h"
#include "base/json.h"
#include "base/process.h"
#include "base/timefmt.h"
#include "registry_server.h"
#include "testutil.h"

namespace nuv {
namespace {

using ::testing::HasSubstr;
using testutil::RegistryServer;
using testutil::RunNuv;
using testutil::RunOptions;
using testutil::TempHome;

const char kCache[] = ".cache/orvane-nuv/release-check.json";
const std::string kNewer = "nuv: a newer release is available (v2.2.3 \u2192 v2.3.0). Run `nuv upgrade` to install.\n";

std::string Ago(double days) {
  timefmt::Instant t = timefmt::Now();
  t.sec -= static_cast<int64_t>(days * 86400);
  return timefmt::FormatRFC3339Nano(t);
}

std::string CacheJSON(int version, const std::string& cached_at, const std::string& latest,
                      const std::string& last_success) {
  return "{\n  \"version\": " + std::to_string(version) + ",\n  \"cached_at\": \"" + cached_at +
         "\",\n  \"latest_seen\": \"" + latest + "\",\n  \"current_at_check_time\": \"v2.2.3\",\n" +
         "  \"last_success_at\": \"" + last_success + "\"\n}\n";
}

class Notifier : public ::testing::Test {
 protected:
  // `nuv version` with the notifier switched on and pointed at the server.
  process::Outcome Run(std::vector<std::string> args = {"version"}, std::vector<std::string> env = {}) {
    RunOptions opts;
    opts.env_set = testutil::WithEnv({"NO_NUV_UPDATE_NOTIFIER=0", server_.Env()}, env);
    opts.env_unset = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    return RunNuv(home_, args, opts);
  }
  json::Value Cache() {
    auto v = json::Parse(home_.Read(kCache));
    EXPECT_TRUE(v.Ok());
    return v.Ok() ? *v : json::Value();
  }

  TempHome home_;
  RegistryServer server_;
};

TEST_F(Notifier, FirstRunAsksRegistryAndWritesCache) {
  server_.Latest("2.3.0");
  auto r = Run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, kNewer);
  ASSERT_EQ(server_.Count(), 1u);
  EXPECT_THAT(server_.Requests()[0], HasSubstr("GET /vyr-nuv-cli/latest HTTP/1.1\r\n"));
  EXPECT_THAT(server_.Requests()[0], HasSubstr("User-Agent: orvane-nuv-cli\r\n"));

  std::string raw = home_.Read(kCache);
  json::Value c = Cache();
  EXPECT_EQ(c["version"], 1);
  EXPECT_EQ(c["latest_seen"], "v2.3.0");
  EXPECT_EQ(c["current_at_check_time"], "v2.2.3");
  EXPECT_EQ(c["cached_at"], c["last_success_at"]);
  // Members in the record's order, two-space indentation, final newline.
  EXPECT_THAT(raw, ::testing::MatchesRegex("\\{\n  \"version\": 1,\n  \"cached_at\": \"[-0-9T:.]+Z\",\n"
                                           "  \"latest_seen\": \"v2.3.0\",\n  \"current_at_check_time\": \"v2.2.3\",\n"
                                           "  \"last_success_at\": \"[-0-9T:.]+Z\"\n\\}\n"));
  auto info = fs::Stat(home_ / kCache);
  ASSERT_TRUE(info.Ok());
  EXPECT_EQ(info->mode & 0777, 0644u);
  EXPECT_FALSE(fs::Exists(home_ / (std::string(kCache) + ".tmp")));
}

TEST_F(Notifier, FreshCacheAnswersWithoutNetwork) {
  home_.Write(kCache, CacheJSON(1, Ago(2), "v2.3.0", Ago(2)));
  auto r = Run();
  EXPECT_EQ(r.err, kNewer);
  EXPECT_EQ(server_.Count(), 0u);

  home_.Write(kCache, CacheJSON(1, Ago(2), "v2.2.3", Ago(2)));
  EXPECT_EQ(Run().err, "");
  EXPECT_EQ(server_.Count(), 0u);
}

TEST_F(Notifier, StaleCacheIsRefreshed) {
  home_.Write(kCache, CacheJSON(1, Ago(8), "v2.3.0", Ago(8)));
  server_.Latest("2.2.3");
  auto r = Run();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(server_.Count(), 1u);
  EXPECT_EQ(Cache()["latest_seen"], "v2.2.3");
  // The next command finds the fresh cache.
  Run();
  EXPECT_EQ(server_.Count(), 1u);
}

TEST_F(Notifier, CacheStampedInTheFutureCountsAsExpired) {
  // Written by a clock that ran ahead: it must not silence the check until then.
  home_.Write(kCache, CacheJSON(1, Ago(-30), "v2.2.3", Ago(-30)));
  server_.Latest("2.3.0");
  EXPECT_EQ(Run().err, kNewer);
  EXPECT_EQ(server_.Count(), 1u);
  auto cached = timefmt::ParseRFC3339(Cache()["cached_at"].get<std::string>());
  ASSERT_TRUE(cached.Ok());
  EXPECT_LE(cached->sec, timefmt::Now().sec);  // restamped with the present
  // The next command finds the rewritten cache fresh.
  EXPECT_EQ(Run().err, kNewer);
  EXPECT_EQ(server_.Count(), 1u);
}

TEST_F(Notifier, CacheOlderThanRunningVersionIsDiscarded) {
  // Written a day ago, but the running version is already past latest_seen.
  home_.Write(kCache, CacheJSON(1, Ago(1), "v2.0.0", Ago(1)));
  server_.Latest("2.3.0");
  EXPECT_EQ(Run().err, kNewer);
  EXPECT_EQ(server_.Count(), 1u);
  EXPECT_EQ(Cache()["latest_seen"], "v2.3.0");
}

TEST_F(Notifier, ForeignVersionCacheCountsAsAbsent) {
  home_.Write(kCache, CacheJSON(2, Ago(1), "v2.3.0", Ago(1)));
  server_.Latest("2.2.3");
  EXPECT_EQ(Run().err, "");
  EXPECT_EQ(server_.Count(), 1u);
  EXPECT_EQ(Cache()["version"], 1);
  EXPECT_EQ(Cache()["latest_seen"], "v2.2.3");
}

TEST_F(Notifier, MalformedCacheCountsAsAbsent) {
  home_.Write(kCache, "{not json");
  server_.Latest("2.3.0");
  EXPECT_EQ(Run().err, kNewer);
  EXPECT_EQ(server_.Count(), 1u);
}

TEST_F(Notifier, OlderRegistryReleaseStoresRunningVersion) {
  server_.Latest("2.1.0");
  EXPECT_EQ(Run().err, "");
  EXPECT_EQ(Cache()["latest_seen"], "v2.2.3");
}

TEST_F(Notifier, FailuresStaySilentForThreeAndAHalfDays) {
  server_.Answer(404, "{}");
  struct Case {
    double last_success_days;
    bool warns;
  };
  for (Case c : {Case{3, false}, Case{4, true}}) {
    SCOPED_TRACE(c.last_success_days);
    timefmt::Instant last = timefmt::Now();
    last.sec -= static_cast<int64_t>(c.last_success_days * 86400);
    last.nsec = 123456789;
    std::string cache = CacheJSON(1, Ago(10), "v2.2.3", timefmt::FormatRFC3339Nano(last));
    home_.Write(kCache, cache);
    auto r = Run();
    EXPECT_EQ(r.exit_code, 0);
    last.nsec = 0;
    EXPECT_EQ(r.err, c.warns
                         ? "nuv: release check failed; last successful check " + timefmt::FormatRFC3339Nano(last) + "\n"
                         : "");
    EXPECT_EQ(home_.Read(kCache), cache);  // a failure never rewrites the cache
  }
}

TEST_F(Notifier, FirstRunOfflineIsSilent) {
  server_.Answer(500, "oops");
  auto r = Run();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(server_.Count(), 1u);
  EXPECT_FALSE(fs::Exists(home_ / kCache));

  // An unreachable registry is just as quiet.
  r = Run({"version"}, {"NUV_REGISTRY_URL=http://127.0.0.1:9/latest"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
}

TEST_F(Notifier, SlowRegistryIsCutOff) {
  server_.Answer(200, "{\"version\":\"2.3.0\"}", std::chrono::milliseconds(8000));
  process::Command c;
  c.argv = {NUV_BINARY, "version"};
  c.env_set = {"HOME=" + home_.Path(), "NO_NUV_UPDATE_NOTIFIER=0", server_.Env()};
  c.stdin_null = true;
  c.err = process::Stream::kCapture;
  c.timeout = std::chrono::milliseconds(5000);  // far beyond the notifier's own limit
  process::Outcome out;
  (void)process::Run(c, &out);
  EXPECT_FALSE(out.timed_out);
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.err, "");
  EXPECT_FALSE(fs::Exists(home_ / kCache));
}

TEST_F(Notifier, TrustStoreThatIsNoFileNeverHoldsTheCheckUp) {
  // A FIFO with no writer blocks whoever opens it for reading; a device or a
  // directory is no bundle either. The trust store is read only for https.
  ASSERT_EQ(::mkfifo((home_ / "ca.fifo").c_str(), 0600), 0);
  home_.Write("certs/ca.pem", "not a certificate\n");
  ASSERT_EQ(::mkfifo((home_ / "certs/fifo.pem").c_str(), 0600), 0);
  std::string https = "NUV_REGISTRY_URL=https" + server_.URL().substr(4);
  std::string stale = CacheJSON(1, Ago(8), "v2.2.3", Ago(1));  // due, last success recent
  struct Case {
    const char* what;
    std::vector<std::string> env;
    std::vector<std::string> unset;
    bool http;
  };
  const Case cases[] = {
      {"SSL_CERT_FILE names a FIFO", {"SSL_CERT_FILE=" + home_ / "ca.fifo", https}, {"SSL_CERT_DIR"}, false},
      {"SSL_CERT_FILE names a device", {"SSL_CERT_FILE=/dev/zero", https}, {"SSL_CERT_DIR"}, false},
      {"SSL_CERT_FILE names a directory", {"SSL_CERT_FILE=" + home_.Path(), https}, {"SSL_CERT_DIR"}, false},
      {"SSL_CERT_DIR holds a FIFO",
       {"SSL_CERT_FILE=" + home_ / "none.pem", "SSL_CERT_DIR=" + home_ / "certs", https},
       {},
       false},
      {"plain http reads no trust store", {"SSL_CERT_FILE=" + home_ / "ca.fifo", server_.Env()}, {}, true},
  };
  server_.Latest("2.3.0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    home_.Write(kCache, stale);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"version"}, std::vector<std::string>{"upgrade", "--check-only"}}) {
      process::Command cmd;
      cmd.argv = {NUV_BINARY};
      cmd.argv.insert(cmd.argv.end(), args.begin(), args.end());
      cmd.env_set = testutil::WithEnv({"HOME=" + home_.Path(), "NO_NUV_UPDATE_NOTIFIER=0"}, c.env);
      cmd.env_unset = c.unset;
      cmd.stdin_null = true;
      cmd.err = process::Stream::kCapture;
      cmd.timeout = std::chrono::milliseconds(20000);  // far beyond the requests' own limits
      process::Outcome out;
      (void)process::Run(cmd, &out);
      ASSERT_FALSE(out.timed_out) << args[0];
      if (c.http) {
        EXPECT_EQ(out.exit_code, 0) << out.err;
        continue;
      }
      if (args[0] == "version") {
        EXPECT_EQ(out.exit_code, 0);
        EXPECT_EQ(out.err, "");
        EXPECT_EQ(home_.Read(kCache), stale);  // a failed check changes nothing
      } else {
        EXPECT_EQ(out.exit_code, 1);
        EXPECT_THAT(out.err, HasSubstr("tls: failed to verify certificate: x509: failed to load system roots"));
      }
    }
  }
}

TEST_F(Notifier, SwitchAndGate) {
  home_.Write(kCache, CacheJSON(1, Ago(8), "v2.3.0", Ago(8)));
  server_.Latest("2.3.0");
  // Only the exact value "1" switches the notifier off; then not even the cache is read.
  auto r = Run({"version"}, {"NO_NUV_UPDATE_NOTIFIER=1"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(server_.Count(), 0u);
  // Hooks and lint runs never run it.
  Run({"hook", "spec-context"});
  Run({"go-lint", "nothing.go"});
  EXPECT_EQ(server_.Count(), 0u);
  // "true" is not "1"; no arguments at all still runs it.
  EXPECT_EQ(Run({"version"}, {"NO_NUV_UPDATE_NOTIFIER=true"}).err, kNewer);
  EXPECT_EQ(server_.Count(), 1u);
  EXPECT_EQ(Run({}).err, kNewer);  // the cache is fresh now
}

TEST(NotifierBinary, LoadsNoHTTPOrTLSLibrary) {
  // The request is the program's own code: nothing is loaded at run time.
#if !defined(__linux__)
  GTEST_SKIP() << "ldd reads Linux executables only; the macOS build's libraries are checked where it is built";
#endif
  process::Command c;
  c.argv = {"ldd", NUV_BINARY};
  process::Outcome out;
  (void)process::Run(c, &out);  // "not a dynamic executable" for a static build
  for (const char* lib : {"libcurl", "libssl", "libmbed", "libcares", "libgnutls", "libnss", "libresolv"}) {
    EXPECT_THAT(out.out, ::testing::Not(HasSubstr(lib)));
  }
}

}  // namespace
}  // namespace nuv
