// The independent digests the fuzz targets compare with: OpenSSL's MD4 and MD5.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Bytes.h"
#include "Text.h"

enum class TDigestKind { MD4, MD5 };

TBytes ReferenceDigest(TDigestKind AKind, const std::uint8_t* AData, std::size_t ASize);
String ReferenceDigestAsHex(TDigestKind AKind, const std::uint8_t* AData, std::size_t ASize);

// With FUZZ_TRACE set, tells what one input did: for reading a seed or a finding.
void Trace(const std::string& AWhat);

// Ends the run with a report the fuzzer records as a finding.
[[noreturn]] void Fail(const std::string& AWhat);
inline void Check(bool ACondition, const std::string& AWhat) {
  if (!ACondition) Fail(AWhat);
}
