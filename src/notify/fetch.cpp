// The registry request. libcurl is opened with dlopen on the first request,
// so a process that never asks the registry never loads it (or the TLS
// libraries behind it): hooks and commands that find a fresh cache stay fast.
#include <curl/curl.h>
#include <dlfcn.h>

#include <string>

#include "base/env.h"
#include "base/json.h"
#include "build_info.h"
#include "notify/release_check.h"

namespace nuv::notify {

namespace {

constexpr size_t kMaxBody = 65536;
constexpr const char* kPackagePath = "/vyr-nuv-cli/latest";
constexpr const char* kUserAgent = "orvane-nuv-cli";

// The few libcurl entry points the request needs.
struct Curl {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
};

Result<const Curl*> LoadCurl() {
  static Curl curl;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    void* h = nullptr;
    for (const char* name : {"libcurl.so.4", "libcurl.4.dylib", "libcurl.so", "libcurl.dylib"}) {
      if ((h = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
    }
    if (h == nullptr) {
      const char* why = dlerror();
      failure = std::string("load libcurl: ") + (why ? why : "not found");
    } else {
      auto sym = [&](const char* name) { return dlsym(h, name); };
      curl.easy_init = reinterpret_cast<decltype(curl.easy_init)>(sym("curl_easy_init"));
      curl.easy_setopt = reinterpret_cast<decltype(curl.easy_setopt)>(sym("curl_easy_setopt"));
      curl.easy_perform = reinterpret_cast<decltype(curl.easy_perform)>(sym("curl_easy_perform"));
      curl.easy_getinfo = reinterpret_cast<decltype(curl.easy_getinfo)>(sym("curl_easy_getinfo"));
      curl.easy_cleanup = reinterpret_cast<decltype(curl.easy_cleanup)>(sym("curl_easy_cleanup"));
      curl.easy_strerror = reinterpret_cast<decltype(curl.easy_strerror)>(sym("curl_easy_strerror"));
      if (!curl.easy_init || !curl.easy_setopt || !curl.easy_perform || !curl.easy_getinfo ||
          !curl.easy_cleanup || !curl.easy_strerror) {
        failure = "load libcurl: missing entry points";
      }
    }
  }
  if (!failure.empty()) return Error::New(failure);
  return &curl;
}

struct Body {
  std::string data;
  bool full = false;  // the limit was reached; the rest of the body is not read
};

size_t Collect(char* ptr, size_t size, size_t n, void* userdata) {
  auto* body = static_cast<Body*>(userdata);
  size_t len = size * n;
  size_t room = kMaxBody - body->data.size();
  if (len > room) {
    body->data.append(ptr, room);
    body->full = true;
    return 0;  // stops the transfer; the body is cut at the limit
  }
  body->data.append(ptr, len);
  return len;
}

std::string RegistryURL() {
  std::string url = env::GetOr("NUV_REGISTRY_URL");
  if (!url.empty()) return url;
  return std::string(build::kRegistryBase) + kPackagePath;
}

}  // namespace

Result<std::string> fetchLatestTag(std::chrono::milliseconds limit) {
  auto curl = LoadCurl();
  if (!curl) return curl.error();
  const Curl& c = **curl;
  std::string url = RegistryURL();
  std::string prefix = "Get " + json::EncodeString(url) + ": ";

  CURL* h = c.easy_init();
  if (h == nullptr) return Error::New(prefix + "cannot create request");
  Body body;
  long timeout_ms = static_cast<long>(limit.count());
  if (timeout_ms < 1) timeout_ms = 1;
  c.easy_setopt(h, CURLOPT_URL, url.c_str());
  c.easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  c.easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);  // connection, headers and body together
  c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  c.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  c.easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // Plain web requests only, also after a redirect.
  c.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  c.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  c.easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
  c.easy_setopt(h, CURLOPT_WRITEDATA, &body);

  CURLcode rc = c.easy_perform(h);
  long status = 0;
  c.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  c.easy_cleanup(h);
  // A status is judged as soon as the headers are in, before the body.
  if (status != 0 && status != 200) return Error::New("status " + std::to_string(status));
  bool cut = rc == CURLE_WRITE_ERROR && body.full;
  if (rc != CURLE_OK && !cut) return Error::New(prefix + c.easy_strerror(rc));
  if (status != 200) return Error::New("status " + std::to_string(status));

  auto doc = json::Parse(body.data);
  if (!doc) return doc.error();
  if (!doc->is_object()) {
    return json::UnmarshalTypeError(*doc, "Go value of type struct { Version string \"json:\\\"version\\\"\" }");
  }
  auto version = json::GetString(*doc, "registryLatest", "version");
  if (!version) return version.error();
  if (version->empty()) return std::string();
  return "v" + *version;
}

}  // namespace nuv::notify
