#include <gtest/gtest.h>

#include <tuple>

#include "Algorithms.h"
#include "Exceptions.h"
#include "FileDigest.h"
#include "IdHashMessageDigest.h"
#include "Pattern.h"
#include "ScriptedStream.h"

namespace {

constexpr std::int64_t Chunk = 256 * 1024;

class PieceReads : public testing::TestWithParam<std::tuple<TAlgorithm, std::int64_t>> {};

// A stream may deliver less than asked and still deliver everything in the end.
TEST_P(PieceReads, GiveTheSameDigestAsWholeReads) {
  const auto& [algorithm, length] = GetParam();
  const auto hash = algorithm.Class->Create();
  const TBytes data = Pattern(std::size_t(length));

  TScriptedStream stream(data);
  stream.SetPieces({1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(hash->HashStreamAsHex(stream), hash->HashBytesAsHex(data));
  EXPECT_EQ(stream.Position(), length);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PieceReads,
                         testing::Combine(testing::ValuesIn(Algorithms),
                                          testing::Values(1, 63, 64, 65, 1000, Chunk + 100)),
                         [](const auto& AInfo) {
                           return std::string(std::get<0>(AInfo.param).Name) + "_" +
                                  std::to_string(std::get<1>(AInfo.param));
                         });

// A stream that stops delivering before the size it announced: a read error of a file, or a
// size that was wrong. Digesting what came would pass off a damaged read as another input.
struct TStopCase {
  const char* Name;
  std::int64_t Delivered;
  std::int64_t Announced;
  std::int64_t Piece;
};

void PrintTo(const TStopCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

const TStopCase StopCases[] = {
    {"NothingAtAll", 0, 1, 0},
    {"NothingOfABlock", 0, 64, 0},
    {"InTheLastPartialBlock", 10, 63, 0},
    {"AfterAWholeBlock", 64, 100, 0},
    {"InsideTheFirstRead", 100, 3 * Chunk, 0},
    {"AtAReadBoundary", Chunk, Chunk + 64, 0},
    {"InTheSecondRead", Chunk + 10, 3 * Chunk, 0},
    {"AfterShortReads", 1000, 5000, 7},
};

class StoppedStreams : public testing::TestWithParam<std::tuple<TAlgorithm, TStopCase>> {};

TEST_P(StoppedStreams, EndWithEReadError) {
  const auto& [algorithm, c] = GetParam();
  const auto hash = algorithm.Class->Create();
  TScriptedStream stream(Pattern(std::size_t(c.Delivered)), c.Announced);
  if (c.Piece > 0) stream.SetPieces({c.Piece});

  try {
    const String digest = hash->HashStreamAsHex(stream);
    ADD_FAILURE() << "a digest came back: " << ToUtf8(digest);
  } catch (const EReadError& failure) {
    EXPECT_EQ(failure.ClassName(), u"EReadError");
    EXPECT_TRUE(failure.Message().starts_with(u"Stream read error")) << ToUtf8(failure.Message());
  }
  EXPECT_EQ(stream.Position(), c.Delivered);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedStreams,
                         testing::Combine(testing::ValuesIn(Algorithms),
                                          testing::ValuesIn(StopCases)),
                         [](const auto& AInfo) {
                           return std::string(std::get<0>(AInfo.param).Name) + "_" +
                                  std::get<1>(AInfo.param).Name;
                         });

// The family catches nothing: what the stream raises reaches the caller as it was.
class FailingStream : public TScriptedStream {
public:
  using TScriptedStream::TScriptedStream;
  std::int64_t Read(void*, std::int64_t) override { throw EStreamError(u"Device gone"); }
};

TEST(StreamFailures, PassThroughUnchanged) {
  for (const TAlgorithm& algorithm : Algorithms) {
    FailingStream stream(Pattern(100));
    try {
      algorithm.Class->Create()->HashStream(stream);
      ADD_FAILURE() << algorithm.Name << ": a digest came back";
    } catch (const EStreamError& failure) {
      EXPECT_EQ(failure.ClassName(), u"EStreamError");
      EXPECT_EQ(failure.Message(), u"Device gone");
    }
  }
}

// A read that fails with -1 once, at the end of the size: the file's digest fails with it, rather
// than taking it for more data and reading the file again.
class FailingOnceAtStream : public TScriptedStream {
public:
  FailingOnceAtStream(TBytes AData, std::int64_t AAt)
      : TScriptedStream(std::move(AData)), FAt(AAt) {}
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    if (!FFailed && Seek(0, TSeekOrigin::soCurrent) == FAt) {
      FFailed = true;
      return -1;
    }
    return TScriptedStream::Read(ABuffer, ACount);
  }

private:
  std::int64_t FAt;
  bool FFailed = false;
};

TEST(StreamFailures, NegativeReadAfterTheSizeFailsTheFileDigest) {
  for (const std::int64_t length : {std::int64_t(0), std::int64_t(100)}) {
    FailingOnceAtStream stream(Pattern(std::size_t(length)), length);
    TIdHashMessageDigest5 md5;
    EXPECT_THROW(HashFileStreamAsHex(md5, stream, stream), EReadError) << length;
  }
}

} // namespace
