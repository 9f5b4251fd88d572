#include "net/http.h"

#include <mbedtls/base64.h>

#include <memory>

#include "base/text.h"
#include "net/conn.h"
#include "net/proxy.h"
#include "net/response.h"
#include "net/tls.h"
#include "net/url.h"

namespace nuv::net {

namespace {

std::string BasicAuth(const URL& u) {
  std::string plain = u.user + ":" + u.password;
  unsigned char out[1024];
  size_t n = 0;
  if (mbedtls_base64_encode(out, sizeof(out), &n, reinterpret_cast<const unsigned char*>(plain.data()), plain.size()) !=
      0) {
    return "";
  }
  return "Basic " + std::string(reinterpret_cast<const char*>(out), n);
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Opens a CONNECT tunnel to target through an http proxy.
Error Tunnel(Conn* proxy_conn, const URL& proxy, const URL& target, const GetOptions& opts) {
  std::string req = "CONNECT " + target.HostPort() + " HTTP/1.1\r\nHost: " + target.HostPort() + "\r\n";
  for (const auto& [name, value] : opts.headers) {
    if (text::ToLower(name) == "user-agent") req += name + ": " + value + "\r\n";
  }
  if (proxy.has_user) req += "Proxy-Authorization: " + BasicAuth(proxy) + "\r\n";
  req += "\r\n";
  if (Error err = proxy_conn->WriteAll(req)) return err;
  ResponseReader reader(proxy_conn);
  auto head = reader.ReadHead();
  if (!head) return head.error();
  if (head->status != 200) {
    return Error::New("proxy refused the tunnel: " + std::to_string(head->status) + " " + head->reason);
  }
  if (reader.Buffered() != 0) return Error::New("proxy sent data before the tunnel was used");
  return Error();
}

// The connection a request to u is written to: direct, through a proxy's
// tunnel, or to an http proxy itself (*absolute_form is then set: the
// request names the whole URL).
Result<std::unique_ptr<Conn>> Open(const URL& u, Deadline deadline, const GetOptions& opts, bool* absolute_form) {
  *absolute_form = false;
  auto proxy = ProxyFor(u);
  if (!proxy) return proxy.error();
  std::unique_ptr<Conn> conn;
  if (*proxy) {
    const URL& p = **proxy;
    auto tcp = Dial(p.host, p.port, deadline);
    if (!tcp) return Error::Wrap("proxyconnect tcp", tcp.error());
    conn = std::move(*tcp);
    if (u.scheme == "http") {
      *absolute_form = true;
      return conn;
    }
    if (Error err = Tunnel(conn.get(), p, u, opts)) return Error::Wrap("proxyconnect tcp", err);
  } else {
    auto tcp = Dial(u.host, u.port, deadline);
    if (!tcp) return tcp.error();
    conn = std::move(*tcp);
  }
  if (u.scheme != "https") return conn;
  auto tls = TlsConn::Handshake(std::move(conn), u.host, deadline);
  if (!tls) return tls.error();
  return std::unique_ptr<Conn>(std::move(*tls));
}

std::string RequestText(const URL& u, bool absolute_form, const GetOptions& opts) {
  std::string req =
      "GET " + (absolute_form ? u.String() : u.RequestTarget()) + " HTTP/1.1\r\nHost: " + u.Authority() + "\r\n";
  for (const auto& [name, value] : opts.headers) req += name + ": " + value + "\r\n";
  if (u.has_user) req += "Authorization: " + BasicAuth(u) + "\r\n";
  if (absolute_form) {
    if (auto proxy = ProxyFor(u); proxy && *proxy && (*proxy)->has_user) {
      req += "Proxy-Authorization: " + BasicAuth(**proxy) + "\r\n";
    }
  }
  req += "Connection: close\r\n\r\n";
  return req;
}

Error Failed(const std::string& url, const Error& err, bool awaiting_headers) {
  std::string prefix = "Get " + text::Quote(url) + ": ";
  if (Is(err, TimeoutError())) {
    return Error::WithCause(
        prefix + (awaiting_headers ? "context deadline exceeded (Client.Timeout exceeded while awaiting headers)"
                                   : "context deadline exceeded (Client.Timeout or context cancellation "
                                     "while reading body)"),
        err);
  }
  return Error::Wrap(prefix.substr(0, prefix.size() - 2), err);
}

}  // namespace

Result<Response> Get(const std::string& raw, const GetOptions& opts) {
  Deadline deadline = Deadline::After(opts.limit);
  auto parsed = ParseURL(raw);
  if (!parsed) return parsed.error();
  URL u = *parsed;
  std::string shown = raw;
  for (int redirects = 0;; ++redirects) {
    if (u.scheme != "http" && u.scheme != "https") {
      return Error::New("Get " + text::Quote(shown) + ": unsupported protocol scheme " + text::Quote(u.scheme));
    }
    if (u.host.empty()) return Error::New("Get " + text::Quote(shown) + ": http: no Host in request URL");
    bool absolute_form = false;
    auto conn = Open(u, deadline, opts, &absolute_form);
    if (!conn) return Failed(shown, conn.error(), true);
    if (Error err = (*conn)->WriteAll(RequestText(u, absolute_form, opts))) return Failed(shown, err, true);
    ResponseReader reader(conn->get());
    auto head = reader.ReadHead();
    if (!head) return Failed(shown, head.error(), true);

    std::string location = head->Get("location");
    if (IsRedirect(head->status) && !location.empty()) {
      auto next = ResolveReference(u, location);
      if (!next) {
        return Error::WithCause("Get " + text::Quote(shown) + ": failed to parse Location header " +
                                    text::Quote(location) + ": " + next.error().Text(),
                                next.error());
      }
      u = *next;
      shown = u.String();
      if (redirects + 1 > opts.max_redirects) {
        return Error::New("Get " + text::Quote(shown) + ": stopped after " + std::to_string(opts.max_redirects) +
                          " redirects");
      }
      continue;
    }
    Response r;
    r.status = head->status;
    if (r.status != 200) return r;
    auto body = reader.ReadBody(*head, opts.max_body);
    if (!body) return Failed(shown, body.error(), false);
    r.body = std::move(*body);
    return r;
  }
}

}  // namespace nuv::net
