/*
 * Checks MD5 and MD4 digests against known hexadecimal texts. A shared table feeds one loop per
 * algorithm, a further test looks at the raw digest bytes, and a parameterized test sends empty
 * input through the stream, byte array and string entry points.
 */
#include <gtest/gtest.h>

#include "Algorithms.h"
#include "IdHashMessageDigest.h"
#include "MemoryStream.h"
#include "StreamBytes.h"

namespace {

constexpr TDigests EmptyInput{u"D41D8CD98F00B204E9800998ECF8427E",
                              u"31D6CFE0D16AE931B73C59D7E0C089C0"};

// The test suites of RFC 1321 (MD5) and RFC 1320 (MD4), in capitals.
struct TSuiteCase {
  std::u16string_view Text;
  TDigests Expected;
};

// With one byte per character, the 62-character row needs a second 64-byte block, as 62 + 1
// padding byte + 8 length bytes = 71; the 80-character row fills one block and leaves 16 bytes.
constexpr TSuiteCase RfcSuite[] = {
    {u"", EmptyInput},
    {u"a", {u"0CC175B9C0F1B6A831C399E269772661", u"BDE52CB31DE33E46245E05FBDBD6FB24"}},
    {u"abc", {u"900150983CD24FB0D6963F7D28E17F72", u"A448017AAF21D8525FC10AE87AA6729D"}},
    {u"message digest", {u"F96B697D7CB7938D525A2F31AAF161D0", u"D9130A8164549FE818874806E1C7014B"}},
    {u"abcdefghijklmnopqrstuvwxyz",
     {u"C3FCD3D76192E4007DFB496CCA67E13B", u"D79E1C308AA5BBCDEEA8ED63DF412DA9"}},
    {u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     {u"D174AB98D277D9F5A5611C2C9F419D9F", u"043F8582F241DB351CE627E153E7F0E4"}},
    {u"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     {u"57EDF4A22BE3C955AC49DA2E2107B67A", u"E33B4DDC9C38F2199C3E7B164FCC0536"}},
};

// The texts are UTF-16 but the expected digests are of single-byte characters, so "a" must be
// hashed as 61, not 61 00.
TEST(RfcSuite, Md5ThroughHashStringAsHexWithNoEncoding) {
  // One instance serves every row, so state left over from one digest would spoil the next.
  TIdHashMessageDigest5 hash;
  for (const TSuiteCase& c : RfcSuite)
    EXPECT_EQ(hash.HashStringAsHex(String(c.Text)), c.Expected.Md5) << ToUtf8(c.Text);
}

TEST(RfcSuite, Md4ThroughHashStringAsHexWithNoEncoding) {
  TIdHashMessageDigest4 hash;
  for (const TSuiteCase& c : RfcSuite)
    EXPECT_EQ(hash.HashStringAsHex(String(c.Text)), c.Expected.Md4) << ToUtf8(c.Text);
}

// The digest bytes are A, B, C, D, each least significant byte first: the RFC's order.
TEST(RfcSuite, DigestBytesAreInTheOrderOfTheirText) {
  TIdHashMessageDigest5 hash;
  const TBytes digest = hash.HashString(u"abc");
  // ASSERT ends the test on a wrong length, before digest[15] could read past the end.
  ASSERT_EQ(digest.size(), 16u);
  EXPECT_EQ(digest[0], 0x90);
  EXPECT_EQ(digest[15], 0x72);
  EXPECT_EQ(BytesToHex(digest), u"900150983CD24FB0D6963F7D28E17F72");
}

class EmptyInputs : public testing::TestWithParam<TAlgorithm> {};

TEST_P(EmptyInputs, StreamByteArrayAndStringDigestNothing) {
  const TAlgorithm& algorithm = GetParam();
  const auto hash = algorithm.Class->Create();
  const std::u16string_view expected = algorithm.Of(EmptyInput);

  TMemoryStream stream;
  EXPECT_EQ(hash->HashStreamAsHex(stream), expected);
  EXPECT_EQ(hash->HashBytesAsHex({}), expected);
  EXPECT_EQ(hash->HashStringAsHex(u""), expected);
  EXPECT_EQ(hash->HashStringAsHex(u"", &TEncoding::UTF8()), expected);
}

INSTANTIATE_TEST_SUITE_P(Members, EmptyInputs, testing::ValuesIn(Algorithms), AlgorithmName);

} // namespace
