/*
 * Checks a growable in-memory byte stream through its public calls: reading, writing, seeking and
 * the errors they raise. Each test fills a fresh stream, moves its position, acts, and then
 * compares position, size and bytes with what must hold. Two tables drive the seek tests, one with
 * ordinary offsets and one at the edges of the 64-bit range. A position may lie beyond the end
 * without changing the size; a write there is what makes the stream grow.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "Exceptions.h"
#include "MemoryStream.h"

namespace {

// A failed ASSERT_EQ leaves this helper only, so the calling test goes on and is still marked as
// failed.
void WriteText(TMemoryStream& AStream, std::string_view AText) {
  ASSERT_EQ(AStream.Write(AText.data(), std::int64_t(AText.size())), std::int64_t(AText.size()));
}

std::string ReadText(TMemoryStream& AStream, std::int64_t ACount) {
  // Sized for the full request, then cut to the count delivered, so a short read shows as a
  // shorter string. ACount must not be negative, as it would turn into a huge size.
  std::string text(std::size_t(ACount), '\0');
  text.resize(std::size_t(AStream.Read(text.data(), ACount)));
  return text;
}

// Takes the bytes from Memory() rather than by reading, so the position under test is not moved.
std::string Contents(const TMemoryStream& AStream) {
  return {AStream.Memory().begin(), AStream.Memory().end()};
}

TEST(TMemoryStream, ReadsBackWhatWasWrittenAndStopsAtTheEnd) {
  TMemoryStream stream;
  WriteText(stream, "abcdef");
  EXPECT_EQ(stream.Position(), 6);
  EXPECT_EQ(stream.Size(), 6);

  stream.SetPosition(0);
  EXPECT_EQ(ReadText(stream, 4), "abcd");
  EXPECT_EQ(stream.Position(), 4);
  // Ten are asked for and two are left: a short read is no error, and the next one delivers
  // nothing.
  EXPECT_EQ(ReadText(stream, 10), "ef");
  EXPECT_EQ(stream.Position(), 6);
  EXPECT_EQ(ReadText(stream, 10), "");
  EXPECT_EQ(stream.Position(), 6);
}

TEST(TMemoryStream, ReadAndWriteOfNothingChangeNothing) {
  TMemoryStream stream;
  WriteText(stream, "abc");
  stream.SetPosition(1);
  char byte = 'x';
  // A negative count is treated like zero: it returns 0 and raises nothing.
  for (const std::int64_t count : {0, -1}) {
    EXPECT_EQ(stream.Read(&byte, count), 0);
    EXPECT_EQ(stream.Write(&byte, count), 0);
  }
  EXPECT_EQ(byte, 'x');
  EXPECT_EQ(stream.Position(), 1);
  EXPECT_EQ(Contents(stream), "abc");
}

TEST(TMemoryStream, OverwritesInTheMiddleWithoutGrowing) {
  TMemoryStream stream;
  WriteText(stream, "abcdef");
  stream.SetPosition(2);
  WriteText(stream, "XY");
  EXPECT_EQ(stream.Position(), 4);
  EXPECT_EQ(Contents(stream), "abXYef");
}

TEST(TMemoryStream, WritingPastTheEndFillsTheGapWithZeros) {
  TMemoryStream stream;
  WriteText(stream, "ab");
  // Moving to 5 leaves the size at 2; the write of one byte then zeroes bytes 2 to 4 and brings
  // the size to 6.
  stream.SetPosition(5);
  EXPECT_EQ(stream.Size(), 2);
  WriteText(stream, "z");
  // The length is given because the literal holds zero bytes, at the first of which the string
  // would otherwise end.
  EXPECT_EQ(Contents(stream), std::string("ab\0\0\0z", 6));
}

struct TSeekCase {
  std::int64_t From;
  std::int64_t Offset;
  TSeekOrigin Origin;
  std::int64_t Expected;
};

// GoogleTest finds this by argument type and uses it to show the parameter when a case fails.
void PrintTo(const TSeekCase& ACase, std::ostream* AOut) {
  *AOut << "from " << ACase.From << " by " << ACase.Offset << " origin " << int(ACase.Origin);
}

class TMemoryStreamSeek : public testing::TestWithParam<TSeekCase> {};

TEST_P(TMemoryStreamSeek, MovesRelativeToItsOrigin) {
  const TSeekCase& c = GetParam();
  TMemoryStream stream;
  WriteText(stream, "0123456789");
  stream.SetPosition(c.From);
  EXPECT_EQ(stream.Seek(c.Offset, c.Origin), c.Expected);
  EXPECT_EQ(stream.Position(), c.Expected);
  EXPECT_EQ(stream.Size(), 10);
  // Beyond the end nothing is left to read. The test on Expected is needed because substr throws
  // for a start past the length, as with 15.
  const std::string rest =
      c.Expected < 10 ? std::string("0123456789").substr(std::size_t(c.Expected)) : "";
  EXPECT_EQ(ReadText(stream, 20), rest);
}

// The stream holds 10 bytes, so -1 from the end is 9 and 5 from the end is 15, which is allowed.
// The last case needs more than 32 bits for its position.
INSTANTIATE_TEST_SUITE_P(Origins, TMemoryStreamSeek,
                         testing::Values(TSeekCase{4, 2, TSeekOrigin::soBeginning, 2},
                                         TSeekCase{4, 3, TSeekOrigin::soCurrent, 7},
                                         TSeekCase{4, -4, TSeekOrigin::soCurrent, 0},
                                         TSeekCase{4, -1, TSeekOrigin::soEnd, 9},
                                         TSeekCase{4, 0, TSeekOrigin::soEnd, 10},
                                         TSeekCase{4, 5, TSeekOrigin::soEnd, 15},
                                         TSeekCase{4, 1LL << 40, TSeekOrigin::soBeginning,
                                                   1LL << 40}));

TEST(TMemoryStream, NegativePositionRaisesEStreamErrorAndKeepsThePosition) {
  TMemoryStream stream;
  WriteText(stream, "abc");
  stream.SetPosition(1);
  // With 3 bytes and the position at 1, each pair comes to -1: 0 - 1, 1 - 2 and 3 - 4.
  for (const auto& [offset, origin] :
       {std::pair{-1LL, TSeekOrigin::soBeginning}, std::pair{-2LL, TSeekOrigin::soCurrent},
        std::pair{-4LL, TSeekOrigin::soEnd}}) {
    try {
      stream.Seek(offset, origin);
      ADD_FAILURE() << "no failure for offset " << offset;
    } catch (const EStreamError& failure) {
      EXPECT_EQ(failure.ClassName(), u"EStreamError");
    }
    EXPECT_EQ(stream.Position(), 1);
  }
}

} // namespace

namespace {

constexpr std::int64_t Max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Min64 = std::numeric_limits<std::int64_t>::min();

// A seek whose position would leave 0 to 2^63 - 1 (below 0, or past the limit by overflow)
// raises EStreamError and keeps the position; one right at the limit is fine.
struct TLimitSeekCase {
  const char* Name;
  std::int64_t From;
  std::int64_t Offset;
  TSeekOrigin Origin;
  std::int64_t Expected; // -1: raises
};

void PrintTo(const TLimitSeekCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// The end is at 3, so Max64 - 3 from there lands exactly on the limit, while Max64 from there
// overflows. Max64 + Min64 is -1: no overflow, yet still refused as negative.
const TLimitSeekCase LimitSeekCases[] = {
    {"ToTheLimit", 0, Max64, TSeekOrigin::soBeginning, Max64},
    {"CurrentToTheLimit", 1, Max64 - 1, TSeekOrigin::soCurrent, Max64},
    {"CurrentPastTheLimit", 1, Max64, TSeekOrigin::soCurrent, -1},
    {"OneMoreFromTheLimit", Max64, 1, TSeekOrigin::soCurrent, -1},
    {"LimitPlusLimit", Max64, Max64, TSeekOrigin::soCurrent, -1},
    {"EndPastTheLimit", 0, Max64, TSeekOrigin::soEnd, -1},
    {"EndToTheLimit", 0, Max64 - 3, TSeekOrigin::soEnd, Max64},
    {"MinimumFromTheLimit", Max64, Min64, TSeekOrigin::soCurrent, -1},
    {"MinimumFromTheStart", 0, Min64, TSeekOrigin::soBeginning, -1},
    {"BackFromTheLimit", Max64, -Max64, TSeekOrigin::soCurrent, 0},
};

class TMemoryStreamLimits : public testing::TestWithParam<TLimitSeekCase> {};

TEST_P(TMemoryStreamLimits, SeekRaisesInsteadOfOverflowing) {
  const TLimitSeekCase& c = GetParam();
  TMemoryStream stream;
  WriteText(stream, "abc");
  stream.SetPosition(c.From);
  if (c.Expected < 0) {
    EXPECT_THROW(stream.Seek(c.Offset, c.Origin), EStreamError);
    EXPECT_EQ(stream.Position(), c.From);
  } else {
    EXPECT_EQ(stream.Seek(c.Offset, c.Origin), c.Expected);
    EXPECT_EQ(stream.Position(), c.Expected);
  }
  EXPECT_EQ(stream.Size(), 3);
  EXPECT_EQ(Contents(stream), "abc");
}

INSTANTIATE_TEST_SUITE_P(Cases, TMemoryStreamLimits, testing::ValuesIn(LimitSeekCases),
                         [](const testing::TestParamInfo<TLimitSeekCase>& AInfo) {
                           // The name becomes part of the test's name, so it must be unique in the
                           // table and hold only letters, digits or underscores.
                           return AInfo.param.Name;
                         });

// A write whose end overflows, or lies beyond the largest byte array this platform can hold
// (2 GiB in a 32-bit build), raises EWriteError and changes nothing: no size, no position, no
// byte.
TEST(TMemoryStream, WriteBeyondTheLargestArrayRaisesAndChangesNothing) {
  // Capped at Max64 before the cast, since a larger unsigned value would turn negative.
  const auto largest = std::int64_t(std::min<std::uint64_t>(TBytes().max_size(), Max64));
  using TWrite = std::pair<std::int64_t, std::int64_t>;
  // The first four overflow when added, as in Max64 - 1 + 2; the last ends one byte past the
  // largest array.
  for (const auto& [position, count] : {TWrite{Max64, 1}, TWrite{Max64 - 1, 2}, TWrite{1, Max64},
                                        TWrite{Max64, Max64}, TWrite{largest, 1}}) {
    TMemoryStream stream;
    WriteText(stream, "abc");
    stream.SetPosition(position);
    const std::string bytes(16, 'z');
    // Only the first bytes are ever looked at: none, since the write is refused first.
    try {
      stream.Write(bytes.data(), count);
      ADD_FAILURE() << "no failure for " << count << " bytes at " << position;
    } catch (const EWriteError& failure) {
      EXPECT_EQ(failure.ClassName(), u"EWriteError");
    }
    EXPECT_EQ(stream.Position(), position);
    EXPECT_EQ(Contents(stream), "abc");
  }
}

TEST(TMemoryStream, ReadAtTheLimitDeliversNothing) {
  TMemoryStream stream;
  WriteText(stream, "abc");
  stream.SetPosition(Max64);
  char byte = 'x';
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  // Position plus count would overflow here, so the bytes left must be worked out without that
  // sum.
  EXPECT_EQ(stream.Read(&byte, Max64), 0);
  EXPECT_EQ(byte, 'x');
  EXPECT_EQ(stream.Position(), Max64);
}

} // namespace
