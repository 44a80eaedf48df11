// What the utilities and the hash entry points do with what they cannot honour: offsets and
// counts at the 64-bit extremes, streams that cannot give a size or a position, and streams that
// have none (pipes), digested to their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Algorithms.h"
#include "Exceptions.h"
#include "IdHashMessageDigest.h"
#include "Pattern.h"
#include "ScriptedStream.h"
#include "StreamBytes.h"

namespace {

constexpr std::int64_t Max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Min64 = std::numeric_limits<std::int64_t>::min();

// The length of the largest byte array this platform can hold (2^63 - 1 in a 64-bit build, 2 GiB
// in a 32-bit one).
std::int64_t LargestArray() {
  return std::int64_t(std::min<std::uint64_t>(TBytes().max_size(), std::uint64_t(Max64)));
}

// ReadStreamBytes(stream, buffer, count, offset) refused before the stream is touched, the
// buffer left as it was.
struct TRefusedRead {
  const char* Name;
  std::int64_t Count;
  std::int64_t Offset;
};

void PrintTo(const TRefusedRead& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

const TRefusedRead RefusedReads[] = {
    {"NegativeOffset", 2, -2},
    {"OffsetMinusOne", 1, -1},
    {"NegativeOffsetCountZero", 0, -1},
    {"NegativeOffsetCountAll", -1, -5},
    {"MinimumOffset", 5, Min64},
    {"OffsetPlusCountOverflows", 2, Max64 - 1},
    {"CountAtTheLimitFromOne", Max64, 1},
    {"BothAtTheLimit", Max64, Max64},
};

class ReadStreamBytesRefusals : public testing::TestWithParam<TRefusedRead> {};

TEST_P(ReadStreamBytesRefusals, RaiseEReadErrorTouchingNothing) {
  const TRefusedRead& c = GetParam();
  TScriptedStream stream(Pattern(10));
  TBytes buffer{1, 2, 3};
  try {
    ReadStreamBytes(stream, buffer, c.Count, c.Offset);
    ADD_FAILURE() << "no failure";
  } catch (const EReadError& failure) {
    EXPECT_EQ(failure.ClassName(), u"EReadError");
    EXPECT_NE(failure.Message().find(u"offset"), String::npos) << failure.what();
  }
  EXPECT_EQ(buffer, (TBytes{1, 2, 3}));
  EXPECT_EQ(stream.Reads(), 0);
  EXPECT_EQ(stream.Seeks(), 0);
  EXPECT_EQ(stream.SizeQueries(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadStreamBytesRefusals, testing::ValuesIn(RefusedReads),
                         [](const testing::TestParamInfo<TRefusedRead>& AInfo) {
                           return AInfo.param.Name;
                         });

// An end beyond the largest array the platform holds: in a 32-bit build, 4 GiB and more, which
// a cast to the array's size type would cut to a small number.
TEST(ReadStreamBytes, EndBeyondTheLargestArrayIsRefused) {
  // One byte past it (by overflow where it is the 64-bit limit).
  std::vector<std::pair<std::int64_t, std::int64_t>> cases{{LargestArray(), 1},
                                                           {1, LargestArray()}};
  if (LargestArray() < Max64) cases.push_back({LargestArray() + 1, 0});
  if constexpr (sizeof(std::size_t) < sizeof(std::int64_t)) {
    cases.push_back({std::int64_t(1) << 32, 0});
    cases.push_back({(std::int64_t(1) << 32) + 2, 0});
    cases.push_back({2, std::int64_t(1) << 32});
  }
  for (const auto& [count, offset] : cases) {
    TScriptedStream stream(Pattern(10));
    TBytes buffer{1, 2, 3};
    EXPECT_THROW(ReadStreamBytes(stream, buffer, count, offset), EReadError)
        << count << " at " << offset;
    EXPECT_EQ(buffer, (TBytes{1, 2, 3}));
    EXPECT_EQ(stream.Reads(), 0);
  }
}

// BytesToHex(bytes, count, index) over 00 0F A5 FF 10 at the extremes: the index is checked
// before any arithmetic, and one outside the array gives an empty text.
struct TExtremeHex {
  const char* Name;
  std::int64_t Count;
  std::int64_t Index;
  std::u16string_view Expected;
};

void PrintTo(const TExtremeHex& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

const TExtremeHex ExtremeHexes[] = {
    {"MinimumIndex", -1, Min64, u""},
    {"MinimumIndexCountAtTheLimit", Max64, Min64, u""},
    {"IndexMinusOne", 2, -1, u""},
    {"MaximumIndex", -1, Max64, u""},
    {"MaximumIndexAndCount", Max64, Max64, u""},
    {"CountAtTheLimit", Max64, 0, u"000FA5FF10"},
    {"CountAtTheLimitFromTheLast", Max64, 4, u"10"},
    {"MinimumCountMeansAll", Min64, 3, u"FF10"},
    {"MinimumBoth", Min64, Min64, u""},
};

class BytesToHexExtremes : public testing::TestWithParam<TExtremeHex> {};

TEST_P(BytesToHexExtremes, CheckTheIndexFirst) {
  const TExtremeHex& c = GetParam();
  EXPECT_EQ(BytesToHex(TBytes{0x00, 0x0F, 0xA5, 0xFF, 0x10}, c.Count, c.Index), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BytesToHexExtremes, testing::ValuesIn(ExtremeHexes),
                         [](const testing::TestParamInfo<TExtremeHex>& AInfo) {
                           return AInfo.param.Name;
                         });

// A stream that cannot give its size or its position: by raising (as the run time's streams
// now do), or by answering -1 (as a stream written to the old contract might).
enum class TBrokenAnswer { SeekRaises, SizeRaises, SizeMinusOne, PositionMinusOne };

struct TBrokenCase {
  const char* Name;
  TBrokenAnswer Answer;
};

void PrintTo(const TBrokenCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class TBrokenStream : public TScriptedStream {
public:
  TBrokenStream(TBytes AData, TBrokenAnswer AAnswer)
      : TScriptedStream(std::move(AData)), FAnswer(AAnswer) {}
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    if (FAnswer == TBrokenAnswer::SeekRaises) throw EStreamError(u"Cannot seek. Illegal seek");
    if (FAnswer == TBrokenAnswer::PositionMinusOne && AOrigin == TSeekOrigin::soCurrent) {
      return -1;
    }
    return TScriptedStream::Seek(AOffset, AOrigin);
  }
  std::int64_t Size() override {
    if (FAnswer == TBrokenAnswer::SizeRaises)
      throw EStreamError(u"Cannot get the size. Illegal seek");
    if (FAnswer == TBrokenAnswer::SizeMinusOne) return -1;
    return TScriptedStream::Size();
  }

private:
  TBrokenAnswer FAnswer;
};

const TBrokenCase BrokenCases[] = {
    {"SeekRaises", TBrokenAnswer::SeekRaises},
    {"SizeRaises", TBrokenAnswer::SizeRaises},
    {"SizeMinusOne", TBrokenAnswer::SizeMinusOne},
    {"PositionMinusOne", TBrokenAnswer::PositionMinusOne},
};

class UnansweredSizeOrPosition
    : public testing::TestWithParam<std::tuple<TAlgorithm, TBrokenCase>> {};

// "abc" once digested as "a": size minus a position of -1. Now a failure, never a digest,
// and nothing read.
TEST_P(UnansweredSizeOrPosition, IsAFailureNeverADigest) {
  const auto& [algorithm, c] = GetParam();
  const std::unique_ptr<TIdHash> hash = algorithm.Class->Create();
  for (const bool withRun : {false, true}) {
    TBrokenStream stream(TBytes{'a', 'b', 'c'}, c.Answer);
    try {
      const String digest =
          withRun ? hash->HashStreamAsHex(stream, -1, 2) : hash->HashStreamAsHex(stream);
      ADD_FAILURE() << "digest " << ToUtf8(digest);
    } catch (const EStreamError& failure) {
      EXPECT_EQ(failure.ClassName(), u"EStreamError");
    }
    EXPECT_EQ(stream.Reads(), 0);
    TBytes buffer;
    EXPECT_THROW(ReadStreamBytes(stream, buffer, -1, 0), EStreamError);
    EXPECT_TRUE(buffer.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnansweredSizeOrPosition,
                         testing::Combine(testing::ValuesIn(Algorithms),
                                          testing::ValuesIn(BrokenCases)),
                         [](const auto& AInfo) {
                           return std::string(std::get<0>(AInfo.param).Name) + "_" +
                                  std::get<1>(AInfo.param).Name;
                         });

// A stream without a size (a pipe) digested to its end: the same digest as the bytes, whatever
// the pieces it delivers, never asking for a size or a position.
constexpr std::size_t Chunk = 256 * 1024;

struct TToEndCase {
  std::size_t Length;
  std::int64_t Piece; // 0: everything asked for
};

class ToTheEnd : public testing::TestWithParam<std::tuple<TAlgorithm, TToEndCase>> {};

TEST_P(ToTheEnd, DigestsEveryByteDeliveredWithoutSizeOrPosition) {
  const auto& [algorithm, c] = GetParam();
  const TBytes data = Pattern(c.Length);
  const std::unique_ptr<TIdHash> created = algorithm.Class->Create();
  auto& hash = dynamic_cast<TIdHashMessageDigest4&>(*created);
  // A size that lies, to prove it is never asked.
  TScriptedStream stream(data, 3);
  if (c.Piece > 0) stream.SetPieces({c.Piece});
  EXPECT_EQ(hash.HashStreamToEndAsHex(stream), hash.HashBytesAsHex(data));
  EXPECT_EQ(stream.Seeks(), 0);
  EXPECT_EQ(stream.SizeQueries(), 0);
  // The same instance once more, on a stream whose reads were all used up: the empty digest.
  EXPECT_EQ(hash.HashStreamToEnd(stream), hash.HashBytes({}));
}

const TToEndCase ToEndCases[] = {
    {0, 0},          {1, 0},
    {55, 0},         {56, 0},
    {63, 0},         {64, 0},
    {65, 0},         {Chunk - 1, 0},
    {Chunk, 0},      {Chunk + 1, 0},
    {Chunk + 65, 7}, {3 * Chunk + 65, 65536},
    {200, 1},        {Chunk * 2, 4096},
};

INSTANTIATE_TEST_SUITE_P(Cases, ToTheEnd,
                         testing::Combine(testing::ValuesIn(Algorithms),
                                          testing::ValuesIn(ToEndCases)),
                         [](const auto& AInfo) {
                           const TToEndCase& c = std::get<1>(AInfo.param);
                           return std::string(std::get<0>(AInfo.param).Name) + "_" +
                                  std::to_string(c.Length) + "_bytes_in_pieces_of_" +
                                  std::to_string(c.Piece);
                         });

// A read error of a stream without a size passes through; a read that claims a negative count
// or more than was asked is a read error, never data.
class TOddPipe : public TStream {
public:
  explicit TOddPipe(std::int64_t AAnswer) : FAnswer(AAnswer) {}
  std::int64_t Read(void*, std::int64_t ACount) override {
    if (FAnswer == 0) throw EReadError(u"Cannot read standard input. Input/output error");
    return FAnswer > 0 ? ACount + FAnswer : FAnswer;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { throw EStreamError(u"Illegal seek"); }

private:
  std::int64_t FAnswer;
};

TEST(ToTheEndFailures, ReadErrorsAreFailuresNeverDigests) {
  for (const std::int64_t answer : {std::int64_t(0), std::int64_t(-1), Min64, std::int64_t(1)}) {
    TIdHashMessageDigest5 hash;
    TOddPipe pipe(answer);
    EXPECT_THROW(hash.HashStreamToEnd(pipe), EReadError) << answer;
  }
}

} // namespace
