// The trust store's parts that tests reach directly.
#pragma once

#include <mbedtls/x509_crt.h>

#include <string_view>

namespace nuv::net {

// Adds to chain the self-signed CA certificates of the PEM text (the export of
// the macOS system keychains) and returns how many. The other certificates a
// keychain holds (intermediates, servers' own, anything that does not parse)
// never become trust anchors.
int AddSelfSignedCAs(mbedtls_x509_crt* chain, std::string_view pem);

}  // namespace nuv::net
