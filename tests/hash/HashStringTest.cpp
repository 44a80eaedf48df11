#include <gtest/gtest.h>

#include <tuple>

#include "Algorithms.h"
#include "MemoryStream.h"
#include "Pattern.h"
#include "StreamBytes.h"

namespace {

// With no encoding every character outside ASCII, a surrogate pair included, counts as one "?".
// The digests are those of the text with the "?" in place (md5sum, rhash --md4).
struct TTextCase {
  const char* Name;
  std::u16string_view Text;
  std::u16string_view AsAscii;
  TDigests Expected;
};

void PrintTo(const TTextCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

const TTextCase NonAsciiCases[] = {
    {"Czech",
     u"Nesouhlasí verze hry",
     u"Nesouhlas? verze hry",
     {u"0AD006DC6D441ABC16C36E833A09E784", u"AC62814724C73B2053A01E73716916DA"}},
    {"SurrogatePair",
     u"a\U0001F600b",
     u"a?b",
     {u"0166D849F21A9D699D896EA2A79A375F", u"C6BD1D09E4842E7B121419FA860FBCA5"}},
};

class NonAscii : public testing::TestWithParam<std::tuple<TAlgorithm, TTextCase>> {};

TEST_P(NonAscii, WithNoEncodingEachCharacterIsAQuestionMark) {
  const auto& [algorithm, c] = GetParam();
  const auto hash = algorithm.Class->Create();
  const std::u16string_view expected = algorithm.Of(c.Expected);
  EXPECT_EQ(hash->HashStringAsHex(String(c.Text)), expected);
  EXPECT_EQ(hash->HashStringAsHex(String(c.AsAscii)), expected);
  EXPECT_EQ(hash->HashStringAsHex(String(c.Text), &TEncoding::ASCII()), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NonAscii,
                         testing::Combine(testing::ValuesIn(Algorithms),
                                          testing::ValuesIn(NonAsciiCases)),
                         [](const auto& AInfo) {
                           return std::string(std::get<0>(AInfo.param).Name) + "_" +
                                  std::get<1>(AInfo.param).Name;
                         });

class Strings : public testing::TestWithParam<TAlgorithm> {};

// md5sum and rhash --md4 of the UTF-8 bytes of "Nesouhlasí verze hry".
TEST_P(Strings, Utf8EncodingDigestsTheUtf8Bytes) {
  const TDigests expected{u"FB22F0501B493D5DD68EDD4D88871E3C", u"88A812FC2DD04D03466FB2F891E63A3C"};
  const auto hash = GetParam().Class->Create();
  EXPECT_EQ(hash->HashStringAsHex(u"Nesouhlasí verze hry", &TEncoding::UTF8()),
            GetParam().Of(expected));
}

// State, buffer and length start afresh each time: a long input first must not leak into a
// short one after it, nor the other way round.
TEST_P(Strings, OneInstanceUsedAgainGivesWhatFreshInstancesGive) {
  const TIdHashClass& hashClass = *GetParam().Class;
  const auto reused = hashClass.Create();
  const auto digestOf = [](TIdHash& AHash, std::size_t ALength) {
    TMemoryStream stream;
    WriteBytesToStream(stream, Pattern(ALength));
    return AHash.HashStreamAsHex(stream, 0, -1);
  };

  for (const std::size_t length : {119u, 3u, 0u, 65u, 56u, 300000u, 1u}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(digestOf(*reused, length), digestOf(*hashClass.Create(), length));
    EXPECT_EQ(reused->HashStringAsHex(u"abc"), hashClass.Create()->HashStringAsHex(u"abc"));
  }
}

INSTANTIATE_TEST_SUITE_P(Members, Strings, testing::ValuesIn(Algorithms), AlgorithmName);

} // namespace
