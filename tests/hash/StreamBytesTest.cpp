/*
 * Checks the helpers that read stream bytes into a buffer and turn bytes into hex text. Tables of
 * cases feed parameterized tests, where a scripted stream over patterned bytes supplies the input
 * and counts the calls made on it. Separate tests cover a short read, a count of zero and the hex
 * digits.
 */
#include <gtest/gtest.h>

#include "Pattern.h"
#include "ScriptedStream.h"
#include "StreamBytes.h"

namespace {

// ReadStreamBytes(AStream, buffer, count, offset) on 10 bytes whose position is set first.
struct TReadCase {
  const char* Name;
  std::int64_t Position;
  std::size_t BufferSize;
  std::int64_t Count;
  std::int64_t Offset;
  // Bytes delivered (from Position into the buffer at Offset), and the buffer's size after.
  std::int64_t Delivered;
  std::size_t SizeAfter;
};

void PrintTo(const TReadCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// A negative count takes the rest of the stream: from position 3 of 10 bytes that is 7, and at
// offset 2 the buffer grows to 9. Growth follows the count asked for, not the bytes delivered: 5
// asked at position 8 deliver 2, yet the buffer ends at 5.
const TReadCase ReadCases[] = {
    {"NegativeCountReadsToTheEnd", 3, 0, -1, 0, 7, 7},
    {"NegativeCountAtOffset", 3, 0, -1, 2, 7, 9},
    {"NegativeCountAtTheEnd", 10, 4, -1, 0, 0, 4},
    {"GrowsWhenShorter", 0, 3, 4, 2, 4, 6},
    {"GrowsFromEmpty", 0, 0, 4, 0, 4, 4},
    {"ExactFitKeepsSize", 0, 6, 4, 2, 4, 6},
    {"NeverShrinks", 0, 100, 4, 2, 4, 100},
    {"AsksOnceEvenWhenLessComes", 8, 0, 5, 0, 2, 5},
};

class ReadStreamBytesCases : public testing::TestWithParam<TReadCase> {};

TEST_P(ReadStreamBytesCases, OneReadIntoTheBufferAtTheOffset) {
  const TReadCase& c = GetParam();
  const TBytes data = Pattern(10);
  TScriptedStream stream(data);
  stream.SetPosition(c.Position);
  // The filler shows below whether bytes before the offset were overwritten.
  TBytes buffer(c.BufferSize, 0xEE);

  EXPECT_EQ(ReadStreamBytes(stream, buffer, c.Count, c.Offset), c.Delivered);
  ASSERT_EQ(buffer.size(), c.SizeAfter);
  // At most one, not exactly one, so a call with nothing left to read may skip the read.
  EXPECT_LE(stream.Reads(), 1);
  EXPECT_EQ(stream.Position(), c.Position + c.Delivered);
  for (std::int64_t i = 0; i < c.Delivered; ++i)
    EXPECT_EQ(buffer[std::size_t(c.Offset + i)], data[std::size_t(c.Position + i)]) << i;
  // Bytes before the offset are left as they were.
  for (std::size_t i = 0; i < std::min(std::size_t(c.Offset), c.BufferSize); ++i)
    EXPECT_EQ(buffer[i], 0xEE) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadStreamBytesCases, testing::ValuesIn(ReadCases),
                         [](const testing::TestParamInfo<TReadCase>& AInfo) {
                           return AInfo.param.Name;
                         });

TEST(ReadStreamBytes, AskedForOneReadReturnsWhatThatReadDelivered) {
  TScriptedStream stream(Pattern(100));
  // The stream could deliver all 10 bytes over several reads; a helper that looped would return 10
  // instead of 3.
  stream.SetPieces({3});
  TBytes buffer;
  EXPECT_EQ(ReadStreamBytes(stream, buffer, 10, 0), 3);
  EXPECT_EQ(stream.Reads(), 1);
  EXPECT_EQ(buffer.size(), 10u);
}

TEST(ReadStreamBytes, CountZeroTouchesNothing) {
  TScriptedStream stream(Pattern(10));
  TBytes buffer{1, 2, 3};
  // Offset 100 lies far past the 3-byte buffer, so growing it before looking at the count would
  // show up here.
  EXPECT_EQ(ReadStreamBytes(stream, buffer, 0, 100), 0);
  EXPECT_EQ(buffer, (TBytes{1, 2, 3}));
  EXPECT_EQ(stream.Reads(), 0);
  EXPECT_EQ(stream.Seeks(), 0);
  EXPECT_EQ(stream.SizeQueries(), 0);
}

// BytesToHex(bytes, count, index) over 00 0F A5 FF 10.
struct THexCase {
  const char* Name;
  std::int64_t Count;
  std::int64_t Index;
  std::u16string_view Expected;
};

void PrintTo(const THexCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// The count is cut to what follows the index: 10 bytes from index 3 of 5 leave 2, giving FF10. An
// index at or past the end gives empty text, not an error.
const THexCase HexCases[] = {
    {"All", -1, 0, u"000FA5FF10"},
    {"AnyNegativeCountMeansAll", -5, 1, u"0FA5FF10"},
    {"CountFromStart", 2, 0, u"000F"},
    {"CountFromIndex", 2, 2, u"A5FF"},
    {"CountClampedToTheEnd", 10, 3, u"FF10"},
    {"AllFromIndex", -1, 2, u"A5FF10"},
    {"CountZero", 0, 0, u""},
    {"IndexAtTheEnd", 2, 5, u""},
    {"IndexPastTheEnd", -1, 9, u""},
};

class BytesToHexCases : public testing::TestWithParam<THexCase> {};

TEST_P(BytesToHexCases, TwoUppercaseDigitsPerByteHighHalfFirst) {
  const THexCase& c = GetParam();
  EXPECT_EQ(BytesToHex(TBytes{0x00, 0x0F, 0xA5, 0xFF, 0x10}, c.Count, c.Index), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BytesToHexCases, testing::ValuesIn(HexCases),
                         [](const testing::TestParamInfo<THexCase>& AInfo) {
                           return AInfo.param.Name;
                         });

TEST(BytesToHex, EmptyArrayGivesEmptyText) { EXPECT_EQ(BytesToHex(TBytes{}), u""); }

// The eight bytes hold the 16 half-byte values in ascending order, so a wrong or lowercase digit
// shows at its own place.
TEST(BytesToHex, EveryDigit) {
  EXPECT_EQ(BytesToHex(TBytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}),
            u"0123456789ABCDEF");
}

} // namespace
