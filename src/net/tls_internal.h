// The trust store's macOS source (tls_keychain.cpp), shared by tls.cpp and
// the tests.
#pragma once

#include <mbedtls/x509_crt.h>

#include <string_view>

#include "net/conn.h"

namespace nuv::net {

// Adds to chain the self-signed CA certificates of the PEM text and returns
// how many. The other certificates a keychain holds (intermediates, servers'
// own, anything that does not parse) never become trust anchors.
int AddSelfSignedCAs(mbedtls_x509_crt* chain, std::string_view pem);

// Adds the self-signed CAs of /Library/Keychains/System.keychain and
// /System/Library/Keychains/SystemRootCertificates.keychain, exported by
// `/usr/bin/security find-certificate -a -p` within the time the deadline
// leaves; returns how many. The keychains' trust settings are not read.
int AddKeychainRoots(mbedtls_x509_crt* chain, Deadline deadline);

}  // namespace nuv::net
