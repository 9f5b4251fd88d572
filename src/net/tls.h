// TLS client connections over mbedTLS. The server's certificate is always
// verified, against the system's trust store and the host name (or the IP
// address, for an address literal); there is no way to turn that off.
//
// Trust store: the file named by SSL_CERT_FILE, else the first bundle found
// in the usual places (/etc/ssl/certs/ca-certificates.crt, the Fedora, RHEL,
// openSUSE and Alpine locations); plus every certificate file in the
// directories of SSL_CERT_DIR (colon-separated), or in /etc/ssl/certs and
// /etc/pki/tls/certs when neither a bundle nor SSL_CERT_DIR gave one; on
// macOS, unless SSL_CERT_FILE or SSL_CERT_DIR is set, also the self-signed CA
// certificates of the system keychains (System.keychain and
// SystemRootCertificates.keychain, exported by /usr/bin/security within the
// request's deadline). It is
// read on the first TLS connection of the process, inside that request's
// deadline, and kept once read whole. Its files are opened without blocking
// and read only when regular and at most 4 MiB: a FIFO, a device or a huge
// file adds nothing.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "net/conn.h"

namespace nuv::net {

class TlsConn : public Conn {
 public:
  // Runs the handshake over under (whose deadline bounds it); the trust
  // store, when not read yet, is read by deadline. Verification failures read
  // like Go's: "tls: failed to verify certificate: x509: certificate signed
  // by unknown authority".
  static Result<std::unique_ptr<TlsConn>> Handshake(std::unique_ptr<Conn> under, const std::string& host,
                                                    Deadline deadline);
  ~TlsConn() override;

  Result<size_t> Read(char* buf, size_t n) override;
  Error WriteAll(std::string_view data) override;

  struct State;

 private:
  explicit TlsConn(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

}  // namespace nuv::net
