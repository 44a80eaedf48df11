// MD4 is only in OpenSSL's deprecated low-level interface (its EVP form needs the legacy
// provider), so both digests come from there.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "ReferenceDigest.h"

#include <cstdio>
#include <cstdlib>
#include <openssl/md4.h>
#include <openssl/md5.h>

TBytes ReferenceDigest(TDigestKind AKind, const std::uint8_t* AData, std::size_t ASize) {
  TBytes digest(16);
  // OpenSSL reads nothing when the size is 0, but wants a valid pointer all the same.
  static const std::uint8_t Empty = 0;
  const std::uint8_t* data = ASize == 0 ? &Empty : AData;
  if (AKind == TDigestKind::MD4) {
    MD4(data, ASize, digest.data());
  } else {
    MD5(data, ASize, digest.data());
  }
  return digest;
}

String ReferenceDigestAsHex(TDigestKind AKind, const std::uint8_t* AData, std::size_t ASize) {
  String text;
  for (std::uint8_t b : ReferenceDigest(AKind, AData, ASize)) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", unsigned(b));
    text.push_back(char16_t(pair[0]));
    text.push_back(char16_t(pair[1]));
  }
  return text;
}

void Fail(const std::string& AWhat) {
  std::fprintf(stderr, "FUZZ FINDING: %s\n", AWhat.c_str());
  std::abort();
}

void Trace(const std::string& AWhat) {
  static const bool Enabled = std::getenv("FUZZ_TRACE") != nullptr;
  if (Enabled) std::fprintf(stderr, "%s\n", AWhat.c_str());
}
