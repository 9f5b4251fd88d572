// The macOS system keychains as a source of trust anchors. There is no
// Security framework in the program (it links libSystem alone): security(1)
// exports the keychains' certificates as PEM, and the self-signed CAs among
// them are taken.
#include <mbedtls/version.h>

#include <cstring>
#include <iterator>
#include <string>

#include "base/process.h"
#include "net/tls_internal.h"

namespace nuv::net {

namespace {

// Apple's roots, and those an administrator or a management profile adds.
constexpr const char* kKeychains[] = {"/Library/Keychains/System.keychain",
                                      "/System/Library/Keychains/SystemRootCertificates.keychain"};

// Whether the basic constraints name the certificate a CA (mbedTLS 3 keeps
// the member private, and names an accessor from 3.6 on).
bool IsCA(const mbedtls_x509_crt* crt) {
#if MBEDTLS_VERSION_NUMBER >= 0x03060000
  return mbedtls_x509_crt_get_ca_istrue(crt) == 1;
#elif MBEDTLS_VERSION_MAJOR >= 3
  return crt->MBEDTLS_PRIVATE(ca_istrue) != 0;
#else
  return crt->ca_istrue != 0;
#endif
}

}  // namespace

int AddSelfSignedCAs(mbedtls_x509_crt* chain, std::string_view pem) {
  const std::string text(pem);  // mbedTLS takes PEM with its terminating NUL
  mbedtls_x509_crt found;
  mbedtls_x509_crt_init(&found);
  mbedtls_x509_crt_parse(&found, reinterpret_cast<const unsigned char*>(text.c_str()), text.size() + 1);
  int added = 0;
  for (const mbedtls_x509_crt* crt = &found; crt != nullptr && crt->raw.len > 0; crt = crt->next) {
    const bool self_signed = crt->subject_raw.len == crt->issuer_raw.len &&
                             std::memcmp(crt->subject_raw.p, crt->issuer_raw.p, crt->subject_raw.len) == 0;
    if (IsCA(crt) && self_signed && mbedtls_x509_crt_parse_der(chain, crt->raw.p, crt->raw.len) == 0) {
      ++added;
    }
  }
  mbedtls_x509_crt_free(&found);
  return added;
}

int AddKeychainRoots(mbedtls_x509_crt* chain, Deadline deadline) {
  process::Command c;
  c.argv = {"/usr/bin/security", "find-certificate", "-a", "-p"};
  c.argv.insert(c.argv.end(), std::begin(kKeychains), std::end(kKeychains));
  c.stdin_null = true;
  c.err = process::Stream::kDiscard;
  c.timeout = std::chrono::milliseconds(deadline.RemainingMs());
  if (c.timeout.count() <= 0) return 0;
  process::Outcome out;
  (void)process::Run(c, &out);  // what came before a failure or the time limit still counts
  return AddSelfSignedCAs(chain, out.out);
}

}  // namespace nuv::net
