#include "net/tls.h"

#include <arpa/inet.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/error.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "base/env.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "net/tls_internal.h"
#include "net/url.h"

namespace nuv::net {

namespace {

constexpr const char* kBundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Gentoo, Arch
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL 6
    "/etc/ssl/ca-bundle.pem",                             // openSUSE
    "/etc/pki/tls/cacert.pem",                            // OpenELEC
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // CentOS, RHEL 7 and later
    "/etc/ssl/cert.pem",                                  // Alpine
};
constexpr const char* kCertDirs[] = {"/etc/ssl/certs", "/etc/pki/tls/certs"};

std::string MbedText(int rc) {
  char buf[160];
  mbedtls_strerror(rc, buf, sizeof(buf));
  return buf;
}

// A trust-store file is a bundle of PEM certificates (Debian's is about
// 220 KB) or a single certificate; several times the largest distribution
// bundle is the cap.
constexpr size_t kTrustFileMax = size_t{4} << 20;

struct Roots {
  mbedtls_x509_crt chain;
  int count = 0;  // certificates parsed
  Roots() { mbedtls_x509_crt_init(&chain); }
  ~Roots() { mbedtls_x509_crt_free(&chain); }
  Roots(const Roots&) = delete;
  Roots& operator=(const Roots&) = delete;
};

// Adds the certificates of one file, opened without blocking and read only
// when it is a regular file within kTrustFileMax; false when it could not be
// read or held no certificate that parses.
bool AddFile(Roots* r, const std::string& p) {
  auto bytes = fs::ReadFile(p, kTrustFileMax);
  if (!bytes) return false;
  // mbedTLS reads PEM text up to and including its terminating NUL.
  bool pem = bytes->find("-----BEGIN ") != std::string::npos;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes->c_str());
  return mbedtls_x509_crt_parse(&r->chain, data, bytes->size() + (pem ? 1 : 0)) >= 0;
}

// Adds every certificate file of a directory, in name order.
Error AddDir(Roots* r, const std::string& d, Deadline deadline) {
  auto names = fs::ReadDir(d);
  if (!names) return Error();  // an unreadable directory adds nothing
  for (const std::string& name : *names) {
    if (deadline.RemainingMs() == 0) return TimeoutError();
    AddFile(r, path::Join({d, name}));
  }
  return Error();
}

// The trust store's sources, decided here alone: the file and directories the
// settings name, else the usual places. Certificates that do not parse are
// skipped, as other clients skip them; what is not read by the deadline makes
// the load fail with TimeoutError().
Error LoadRoots(Roots* r, Deadline deadline) {
  bool have_file = false;
  std::string file = env::GetOr("SSL_CERT_FILE");
  if (!file.empty()) {
    have_file = AddFile(r, file);
  } else {
    for (const char* p : kBundles) {
      if (deadline.RemainingMs() == 0) return TimeoutError();
      if (AddFile(r, p)) {
        have_file = true;
        break;
      }
    }
  }
  std::vector<std::string> dirs;
  if (std::string named = env::GetOr("SSL_CERT_DIR"); !named.empty()) {
    for (const std::string& d : text::Split(named, ":")) {
      if (!d.empty()) dirs.push_back(d);
    }
  } else if (!have_file && file.empty()) {
    dirs.assign(std::begin(kCertDirs), std::end(kCertDirs));
  }
  for (const std::string& d : dirs) {
    if (Error err = AddDir(r, d, deadline)) return err;
  }
  // On macOS the roots an administrator or a profile adds live in the keychains.
  if (env::GOOS() == "darwin" && file.empty() && env::GetOr("SSL_CERT_DIR").empty()) {
    AddKeychainRoots(&r->chain, deadline);
  }
  if (deadline.RemainingMs() == 0) return TimeoutError();
  for (const mbedtls_x509_crt* c = &r->chain; c != nullptr && c->raw.len > 0; c = c->next) ++r->count;
  return Error();
}

// The trust store, read on the first TLS connection and kept for the
// process's lifetime once read whole.
Result<const Roots*> SystemRoots(Deadline deadline) {
  static const Roots* roots = nullptr;
  if (roots != nullptr) return roots;
  auto r = std::make_unique<Roots>();
  if (Error err = LoadRoots(r.get(), deadline)) return err;
  roots = r.release();
  return roots;
}

// The DNS names a certificate is valid for, for the mismatch message.
std::string Names(const mbedtls_x509_crt* crt) {
  std::vector<std::string> names;
  for (const mbedtls_x509_sequence* s = &crt->subject_alt_names; s != nullptr && s->buf.p != nullptr; s = s->next) {
    int tag = s->buf.tag & 0x1f;
    if (tag == MBEDTLS_X509_SAN_DNS_NAME) {
      names.emplace_back(reinterpret_cast<const char*>(s->buf.p), s->buf.len);
    } else if (tag == MBEDTLS_X509_SAN_IP_ADDRESS && (s->buf.len == 4 || s->buf.len == 16)) {
      char buf[INET6_ADDRSTRLEN] = "";
      inet_ntop(s->buf.len == 4 ? AF_INET : AF_INET6, s->buf.p, buf, sizeof(buf));
      names.emplace_back(buf);
    }
  }
  return text::JoinStrings(names, ", ");
}

}  // namespace

struct TlsConn::State {
  std::unique_ptr<Conn> under;
  Error io_error;  // the underlying stream's failure behind an mbedTLS error
  std::string host;
  unsigned char ip[16] = {};
  size_t ip_len = 0;       // the host is an address literal of this many bytes
  std::string peer_names;  // what the server's certificate is valid for
  mbedtls_ssl_context ssl;
  mbedtls_ssl_config conf;
  mbedtls_entropy_context entropy;
  mbedtls_ctr_drbg_context drbg;

  State() {
    mbedtls_ssl_init(&ssl);
    mbedtls_ssl_config_init(&conf);
    mbedtls_entropy_init(&entropy);
    mbedtls_ctr_drbg_init(&drbg);
  }
  ~State() {
    mbedtls_ssl_free(&ssl);
    mbedtls_ssl_config_free(&conf);
    mbedtls_ctr_drbg_free(&drbg);
    mbedtls_entropy_free(&entropy);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // The error of a failed mbedTLS call: the stream's own when it caused it.
  Error Fail(const std::string& op, int rc) {
    if (io_error) return io_error;
    return Error::New(op + ": " + MbedText(rc));
  }
};

namespace {

int Send(void* ctx, const unsigned char* buf, size_t len) {
  auto* s = static_cast<TlsConn::State*>(ctx);
  if (Error err = s->under->WriteAll(std::string_view(reinterpret_cast<const char*>(buf), len))) {
    s->io_error = err;
    return MBEDTLS_ERR_NET_SEND_FAILED;
  }
  return static_cast<int>(len);
}

int Recv(void* ctx, unsigned char* buf, size_t len) {
  auto* s = static_cast<TlsConn::State*>(ctx);
  auto got = s->under->Read(reinterpret_cast<char*>(buf), len);
  if (!got) {
    s->io_error = got.error();
    return MBEDTLS_ERR_NET_RECV_FAILED;
  }
  return static_cast<int>(*got);
}

// Called for each certificate of the server's chain. The server's own
// (depth 0) names are kept for the error message. For an address literal the
// name check is ours: the certificate must list the address among its
// subject alternative names.
int VerifyPeer(void* ctx, mbedtls_x509_crt* crt, int depth, uint32_t* flags) {
  auto* s = static_cast<TlsConn::State*>(ctx);
  if (depth != 0) return 0;
  s->peer_names = Names(crt);
  if (s->ip_len == 0) return 0;
  for (const mbedtls_x509_sequence* n = &crt->subject_alt_names; n != nullptr && n->buf.p != nullptr; n = n->next) {
    if ((n->buf.tag & 0x1f) == MBEDTLS_X509_SAN_IP_ADDRESS && n->buf.len == s->ip_len &&
        std::memcmp(n->buf.p, s->ip, s->ip_len) == 0) {
      return 0;
    }
  }
  *flags |= MBEDTLS_X509_BADCERT_CN_MISMATCH;
  return 0;
}

Error VerifyError(TlsConn::State* s) {
  uint32_t flags = mbedtls_ssl_get_verify_result(&s->ssl);
  std::string why;
  if (flags & (MBEDTLS_X509_BADCERT_NOT_TRUSTED | MBEDTLS_X509_BADCERT_MISSING)) {
    why = "x509: certificate signed by unknown authority";
  } else if (flags & (MBEDTLS_X509_BADCERT_EXPIRED | MBEDTLS_X509_BADCERT_FUTURE)) {
    why = "x509: certificate has expired or is not yet valid";
  } else if (flags & MBEDTLS_X509_BADCERT_CN_MISMATCH) {
    why = s->peer_names.empty() ? "x509: certificate is not valid for " + s->host
                                : "x509: certificate is valid for " + s->peer_names + ", not " + s->host;
  } else {
    char buf[512] = "";
    mbedtls_x509_crt_verify_info(buf, sizeof(buf), "", flags);
    why = "x509: " + text::TrimSpace(buf);
  }
  return Error::New("tls: failed to verify certificate: " + why);
}

}  // namespace

TlsConn::TlsConn(std::unique_ptr<State> s) : s_(std::move(s)) {}
TlsConn::~TlsConn() = default;

Result<std::unique_ptr<TlsConn>> TlsConn::Handshake(std::unique_ptr<Conn> under, const std::string& host,
                                                    Deadline deadline) {
  auto roots = SystemRoots(deadline);
  if (!roots) return roots.error();
  if ((*roots)->count == 0) return Error::New("tls: failed to verify certificate: x509: failed to load system roots");
  auto s = std::make_unique<State>();
  s->under = std::move(under);
  s->host = host;
  if (inet_pton(AF_INET, host.c_str(), s->ip) == 1) {
    s->ip_len = 4;
  } else if (inet_pton(AF_INET6, host.c_str(), s->ip) == 1) {
    s->ip_len = 16;
  }
  static const char kPersonal[] = "nuv release check";
  int rc = mbedtls_ctr_drbg_seed(&s->drbg, mbedtls_entropy_func, &s->entropy,
                                 reinterpret_cast<const unsigned char*>(kPersonal), sizeof(kPersonal) - 1);
  if (rc != 0) return s->Fail("tls: seed", rc);
  rc = mbedtls_ssl_config_defaults(&s->conf, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM,
                                   MBEDTLS_SSL_PRESET_DEFAULT);
  if (rc != 0) return s->Fail("tls: config", rc);
  mbedtls_ssl_conf_authmode(&s->conf, MBEDTLS_SSL_VERIFY_REQUIRED);
  mbedtls_ssl_conf_ca_chain(&s->conf, const_cast<mbedtls_x509_crt*>(&(*roots)->chain), nullptr);
  mbedtls_ssl_conf_rng(&s->conf, mbedtls_ctr_drbg_random, &s->drbg);
  mbedtls_ssl_conf_min_version(&s->conf, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);  // TLS 1.2
  mbedtls_ssl_conf_verify(&s->conf, &VerifyPeer, s.get());
  rc = mbedtls_ssl_setup(&s->ssl, &s->conf);
  if (rc != 0) return s->Fail("tls: setup", rc);
  // A name is sent for SNI and checked against the certificate; an address
  // is neither sent nor checked by mbedTLS (VerifyPeer checks it).
  rc = mbedtls_ssl_set_hostname(&s->ssl, s->ip_len != 0 ? nullptr : host.c_str());
  if (rc != 0) return s->Fail("tls: host name", rc);
  mbedtls_ssl_set_bio(&s->ssl, s.get(), &Send, &Recv, nullptr);
  for (;;) {
    rc = mbedtls_ssl_handshake(&s->ssl);
    if (rc == 0) break;
    if (rc == MBEDTLS_ERR_SSL_WANT_READ || rc == MBEDTLS_ERR_SSL_WANT_WRITE) continue;
    if (rc == MBEDTLS_ERR_X509_CERT_VERIFY_FAILED) return VerifyError(s.get());
    if (rc == MBEDTLS_ERR_SSL_INVALID_RECORD && !s->io_error) {
      return Error::New("tls: first record does not look like a TLS handshake");
    }
    return s->Fail("tls: handshake", rc);
  }
  return std::unique_ptr<TlsConn>(new TlsConn(std::move(s)));
}

Result<size_t> TlsConn::Read(char* buf, size_t n) {
  for (;;) {
    int rc = mbedtls_ssl_read(&s_->ssl, reinterpret_cast<unsigned char*>(buf), n);
    if (rc > 0) return static_cast<size_t>(rc);
    if (rc == 0 || rc == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY || rc == MBEDTLS_ERR_SSL_CONN_EOF) return size_t{0};
    if (rc == MBEDTLS_ERR_SSL_WANT_READ || rc == MBEDTLS_ERR_SSL_WANT_WRITE) continue;
    return s_->Fail("tls: read", rc);
  }
}

Error TlsConn::WriteAll(std::string_view data) {
  while (!data.empty()) {
    int rc = mbedtls_ssl_write(&s_->ssl, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    if (rc > 0) {
      data.remove_prefix(static_cast<size_t>(rc));
      continue;
    }
    if (rc == MBEDTLS_ERR_SSL_WANT_READ || rc == MBEDTLS_ERR_SSL_WANT_WRITE) continue;
    return s_->Fail("tls: write", rc);
  }
  return Error();
}

}  // namespace nuv::net
