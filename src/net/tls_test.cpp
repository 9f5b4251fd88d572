#include "net/tls_internal.h"

#include <gtest/gtest.h>

#include <string>

namespace nuv::net {
namespace {

// A self-signed CA ("Keychain Test Root"), an intermediate CA it signed and a
// self-signed certificate that is no CA (openssl req -x509, P-256).
constexpr const char* kRoot =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBkjCCATegAwIBAgIUJyGpQWx6JgEx/5CKs9tgAge3KGAwCgYIKoZIzj0EAwIw\n"
    "HTEbMBkGA1UEAwwSS2V5Y2hhaW4gVGVzdCBSb290MCAXDTI3MDEwNDE0MzYyMFoY\n"
    "DzIxMjYxMjExMTQzNjIwWjAdMRswGQYDVQQDDBJLZXljaGFpbiBUZXN0IFJvb3Qw\n"
    "WTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAASVtdNiH8FFH+GgcYDF1pjStWQpqoUY\n"
    "6A3glLqLqohUJuTVkIoZxlZk57ysX98QP3i0Kr2o6IIqNyjK5JuF6pGbo1MwUTAd\n"
    "BgNVHQ4EFgQUKs/7ajksGBLtV1iW9qtsBPiMEMkwHwYDVR0jBBgwFoAUKs/7ajks\n"
    "GBLtV1iW9qtsBPiMEMkwDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNJADBG\n"
    "AiEAk62AcQX+A2n5d/UgaUFrOqgWK/1pmha0KKDIxeVFmhECIQD2fP2/6iTU51dd\n"
    "jUxf0ClQVJoZIzFTFTMgamHN3mjsnQ==\n"
    "-----END CERTIFICATE-----\n";

constexpr const char* kIntermediate =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBmTCCAT+gAwIBAgIUGHotKcEOzFuCFNOwKGUq9NwrT1cwCgYIKoZIzj0EAwIw\n"
    "HTEbMBkGA1UEAwwSS2V5Y2hhaW4gVGVzdCBSb290MCAXDTI3MDEwNDE0MzYyMFoY\n"
    "DzIxMjYxMjExMTQzNjIwWjAlMSMwIQYDVQQDDBpLZXljaGFpbiBUZXN0IEludGVy\n"
    "bWVkaWF0ZTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABMumWvNpQpRuMKjI0T35\n"
    "Ct2HJ5e3l4uRy9xtNJKHlNunpAHj6hkOuGL3R7uiauiEChiXtpwbZyL+S9dn5QUX\n"
    "dymjUzBRMA8GA1UdEwEB/wQFMAMBAf8wHQYDVR0OBBYEFE7zMcGkpWENJXh8f429\n"
    "+dJ9U3fMMB8GA1UdIwQYMBaAFCrP+2o5LBgS7VdYlvarbAT4jBDJMAoGCCqGSM49\n"
    "BAMCA0gAMEUCIQCTQvuQoaZWKmx7T5QvUdyRZ6vAxzSQYXubxTKQj9p1igIgBCby\n"
    "xv92m/C4jOO4fdcSdSZdN2kpgw4xeMi9xEla/js=\n"
    "-----END CERTIFICATE-----\n";

constexpr const char* kLeaf =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBjTCCATSgAwIBAgIUEFNmRRkcrrqwjY1KLWtDe+Cbd4owCgYIKoZIzj0EAwIw\n"
    "HTEbMBkGA1UEAwwSa2V5Y2hhaW4tbGVhZi50ZXN0MCAXDTI3MDEwNDE0MzYyMFoY\n"
    "DzIxMjYxMjExMTQzNjIwWjAdMRswGQYDVQQDDBJrZXljaGFpbi1sZWFmLnRlc3Qw\n"
    "WTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAARv0bpVvcvI0GI3N84ubdAGRKVk6QsI\n"
    "ymMggpFlchJ9hUVfFiNj8hFeRqLWrOQ8cc5zwBGTsrZRTbTM7Vw8tYhZo1AwTjAd\n"
    "BgNVHQ4EFgQU1uWwzQE9MiCcj+sPdyQZR+e9SUYwHwYDVR0jBBgwFoAU1uWwzQE9\n"
    "MiCcj+sPdyQZR+e9SUYwDAYDVR0TAQH/BAIwADAKBggqhkjOPQQDAgNHADBEAiBU\n"
    "iFP2Wx9HMAErvDmVCsPn0Max9cJkie4keAoSJqaqagIgXZqqclbSOwWl2FNY6j0c\n"
    "X/cs2X4V8J5LCU8UW2tjT4o=\n"
    "-----END CERTIFICATE-----\n";

std::string CommonName(const mbedtls_x509_crt& crt) {
  char buf[256];
  mbedtls_x509_dn_gets(buf, sizeof buf, &crt.subject);
  return buf;
}

TEST(AddSelfSignedCAs, OnlyRootsBecomeAnchors) {
  mbedtls_x509_crt chain;
  mbedtls_x509_crt_init(&chain);
  const std::string pem = std::string(kLeaf) + kIntermediate + "-----BEGIN CERTIFICATE-----\nnot base64\n" +
                          "-----END CERTIFICATE-----\n" + kRoot;
  EXPECT_EQ(AddSelfSignedCAs(&chain, pem), 1);
  EXPECT_EQ(CommonName(chain), "CN=Keychain Test Root");
  EXPECT_EQ(chain.next, nullptr);
  EXPECT_EQ(AddSelfSignedCAs(&chain, ""), 0);
  EXPECT_EQ(AddSelfSignedCAs(&chain, "security: SecKeychainSearchCopyNext: not found"), 0);
  mbedtls_x509_crt_free(&chain);
}

}  // namespace
}  // namespace nuv::net
