/*
 * Compares the family's MD5 and MD4 with OpenSSL's on 300 random inputs each. Every round builds
 * data, digests a run of it through a stream, works out separately which bytes that run should
 * cover, and has OpenSSL digest those bytes in one call. It then checks the stream's final
 * position and digests the whole data with the same hash object, so leftover state would show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

// The one-shot MD4 and MD5 calls are deprecated in OpenSSL 3 but need no provider: MD4 lives in
// the legacy one for EVP.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/md4.h>
#include <openssl/md5.h>

namespace {
void OpenSslMd5(const std::uint8_t* AData, std::size_t ACount, std::uint8_t* ADigest) {
  MD5(AData, ACount, ADigest);
}
void OpenSslMd4(const std::uint8_t* AData, std::size_t ACount, std::uint8_t* ADigest) {
  MD4(AData, ACount, ADigest);
}
} // namespace
#pragma GCC diagnostic pop

#include "IdHashMessageDigest.h"
#include "MemoryStream.h"
#include "StreamBytes.h"

namespace {

constexpr std::uint64_t Chunk = 256 * 1024;

struct TReference {
  const char* Name;
  const TIdHashClass* Class;
  void (*Digest)(const std::uint8_t*, std::size_t, std::uint8_t*);
};

void PrintTo(const TReference& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

const TReference References[] = {
    {"MD5", &TIdHashMessageDigest5::ClassType, OpenSslMd5},
    {"MD4", &TIdHashMessageDigest4::ClassType, OpenSslMd4},
};

String Reference(const TReference& AReference, const TBytes& AData, std::size_t AStart,
                 std::size_t ACount) {
  std::uint8_t digest[16];
  AReference.Digest(AData.data() + AStart, ACount, digest);
  // 32 digits and a terminator: each snprintf writes two digits and a null that the next pair
  // overwrites.
  char text[33];
  for (std::size_t i = 0; i < 16; ++i)
    std::snprintf(text + 2 * i, 3, "%02X", unsigned(digest[i]));
  return {text, text + 32};
}

class OpenSslCrossCheck : public testing::TestWithParam<TReference> {};

// Random data, lengths from nothing to a few reads long, runs from random positions with
// random sizes (also past the end, and -1).
TEST_P(OpenSslCrossCheck, RandomRunsAgree) {
  const TReference& reference = GetParam();
  const auto hash = reference.Class->Create();
  // The fixed seed repeats the same rounds on every run of a build, so a failure can be reproduced
  // from its trace.
  std::mt19937_64 random(0x5A0C2E11);
  const auto below = [&](std::uint64_t ALimit) { return ALimit == 0 ? 0 : random() % ALimit; };

  for (int round = 0; round < 300; ++round) {
    std::uint64_t length = 0;
    switch (round % 4) {
    case 0:
      length = below(200);
      break;
    // Next to a block boundary, or next to a read boundary.
    case 1:
      // The last term adds -1, 0 or 1, giving 63, 64 or 65 at the least and 1281 at the most.
      length = 64 * (1 + below(20)) + below(3) - 1;
      break;
    case 2:
      // From 65 bytes below a multiple of Chunk to 64 above it, so the final padding falls on both
      // sides of the boundary.
      length = Chunk * (1 + below(3)) + below(130) - 65;
      break;
    default:
      length = below(3 * Chunk + 1000);
      break;
    }
    TBytes data(length);
    for (std::uint8_t& byte : data)
      byte = std::uint8_t(random());

    const std::int64_t size = std::int64_t(length);
    const std::int64_t position = std::int64_t(below(length + 20));
    const std::int64_t startPos = below(4) == 0 ? -1 : std::int64_t(below(length + 20));
    const std::int64_t count = below(4) == 0 ? -1 : std::int64_t(below(length + 100));
    SCOPED_TRACE(testing::Message() << "length " << length << ", position " << position
                                    << ", start " << startPos << ", size " << count);

    TMemoryStream stream;
    WriteBytesToStream(stream, data);
    stream.SetPosition(position);
    const String digest = hash->HashStreamAsHex(stream, startPos, count);

    // A negative start means the current position, a negative count means everything left. With
    // length 100, position 110, start -1 and size 5, from is 110, rest and run are 0, and the
    // digest is that of no bytes.
    const std::int64_t from = startPos >= 0 ? startPos : position;
    const std::int64_t rest = std::max<std::int64_t>(size - from, 0);
    const std::int64_t run = count < 0 ? rest : std::min(count, rest);
    // Clamped only to keep the reference's pointer inside the data; the position expected below
    // uses the unclamped from, 110 in that example.
    const std::int64_t start = std::min(from, size);
    ASSERT_EQ(digest, Reference(reference, data, std::size_t(start), std::size_t(run)));
    ASSERT_EQ(stream.Position(), from + run);
    ASSERT_EQ(hash->HashBytesAsHex(data), Reference(reference, data, 0, data.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Members, OpenSslCrossCheck, testing::ValuesIn(References),
                         [](const testing::TestParamInfo<TReference>& AInfo) {
                           return AInfo.param.Name;
                         });

} // namespace
