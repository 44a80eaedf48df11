/*
 * Checks digests of byte arrays and of runs inside memory streams, for each listed algorithm. The
 * first suite compares with fixed digests at lengths around block and read boundaries. The second
 * varies position, start and size, and compares with the digest of the same bytes cut out as an
 * array, so it builds on the first. Both also check where the stream is left.
 */
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "Algorithms.h"
#include "MemoryStream.h"
#include "Pattern.h"
#include "StreamBytes.h"

namespace {

constexpr std::size_t Chunk = 256 * 1024;

// Digests of Pattern(Length): md5sum and rhash --md4 over
// python3 -c 'import sys; sys.stdout.buffer.write(bytes(i % 251 for i in range(N)))'.
struct TLengthCase {
  std::size_t Length;
  TDigests Expected;
};

void PrintTo(const TLengthCase& ACase, std::ostream* AOut) { *AOut << ACase.Length << " bytes"; }

// A block is 64 bytes, and padding adds at least one byte plus an 8-byte length: 55 + 9 = 64 fits
// one block, while 56 needs a second. 119 and 120 repeat that edge one block later, as 119 + 9 =
// 128. The last case leaves a whole block and one byte after two full reads.
const TLengthCase LengthCases[] = {
    // Padding: 55 bytes leave room for the length in the last block, 56 do not.
    {55, {u"6912EE65FFF2D9F9CE2508CDDF8BCDA0", u"CC8A7F2BD608E3EEECB7F121D13BEA55"}},
    {56, {u"51FDD1ACDA72405DFDFA03FCB85896D7", u"B8E94B6408BBFA6EC9805BF21BC05CBD"}},
    {63, {u"48A6295221902E8E0938F773A7185E72", u"54BA4472FCD03E99CF28F90EED9F2AE0"}},
    {64, {u"B2D3F56BC197FD985D5965079B5E7148", u"2DE6578F0E7898FA17ACD84B79685D3A"}},
    {65, {u"8BD7053801C768420FAF816FADBA971C", u"3A4F2CA37EEBDF6DC99A6155517B74FC"}},
    {119, {u"1C772251899A7FF007400B888D6B2042", u"9C1067170940CE8F8E4745D362675FAB"}},
    {120, {u"B7BA1EFC6022E9ED272F00B8831E26E6", u"C5BB35660E3D0A286A96EA3AA4922B3C"}},
    // Around the size of the reads.
    {Chunk - 1, {u"F88A0ABB23BE8DD0C6A0B7BB64842333", u"73448CAD3584322E8703894D2F5CFC30"}},
    {Chunk, {u"F6224C81F6D6B0C9C260A4F677F5DB6F", u"CBF845308AA30027A06BD2A158B23CB5"}},
    {Chunk + 1, {u"644EBC1FAEBF34018D0E30C198B1CC08", u"F2DBE4E96216F951F8A354386979A5DF"}},
    {2 * Chunk + 65, {u"3FD763B835623C60E0493C457A73D4AF", u"62EEEDF6A75FF11053DE7A401FEAA403"}},
};

class Lengths : public testing::TestWithParam<std::tuple<TAlgorithm, TLengthCase>> {};

TEST_P(Lengths, ByteArrayAndRunInsideALargerStream) {
  const auto& [algorithm, c] = GetParam();
  // Picks this algorithm's digest out of the pair stored with the length.
  const std::u16string_view expected = algorithm.Of(c.Expected);
  const auto hash = algorithm.Class->Create();
  const TBytes input = Pattern(c.Length);

  EXPECT_EQ(hash->HashBytesAsHex(input), expected);

  // Bytes before and after the run must stay out of it.
  TMemoryStream stream;
  WriteBytesToStream(stream, TBytes(5, 0xEE));
  WriteBytesToStream(stream, input);
  WriteBytesToStream(stream, TBytes(9, 0xEE));
  // The same object has already digested the array, so state left over from that call would change
  // this result.
  EXPECT_EQ(hash->HashStreamAsHex(stream, 5, std::int64_t(c.Length)), expected);
  // The 9 trailing bytes must stay unread: the stream is left at the end of the run, not at its
  // own end.
  EXPECT_EQ(stream.Position(), 5 + std::int64_t(c.Length));
}

INSTANTIATE_TEST_SUITE_P(Cases, Lengths,
                         testing::Combine(testing::ValuesIn(Algorithms),
                                          testing::ValuesIn(LengthCases)),
                         [](const auto& AInfo) {
                           // The length is the only varying part of the name, so two cases of
                           // equal length would clash.
                           return std::string(std::get<0>(AInfo.param).Name) + "_" +
                                  std::to_string(std::get<1>(AInfo.param).Length);
                         });

// HashStream(AStream, AStartPos, ASize) over 1000 bytes whose position is first set to
// Position; (-1, -1) is the one-argument HashStream.
struct TRunCase {
  const char* Name;
  std::int64_t Position;
  std::int64_t StartPos;
  std::int64_t Size;
  // The run that must be digested, and where the stream must be left.
  std::int64_t RunStart;
  std::int64_t RunLength;
  std::int64_t PositionAfter;
};

void PrintTo(const TRunCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

constexpr std::int64_t StreamSize = 1000;

// A start of 0 or more replaces the position, a negative one keeps it, and the size is cut to what
// is left: start 990 with size 64 digests 10 bytes and ends at 1000. A size of 0 digests nothing
// but still moves the stream: from 500 to start 0. Cases past the end give RunStart as 1000, the
// last offset that is valid for cutting an empty run out of the data.
const TRunCase RunCases[] = {
    {"Whole", 0, -1, -1, 0, 1000, 1000},
    {"FromNonZeroPosition", 300, -1, -1, 300, 700, 1000},
    {"StartPosReplacesPosition", 300, 100, -1, 100, 900, 1000},
    {"NegativeStartPosKeepsPosition", 300, -5, -1, 300, 700, 1000},
    {"SizeLargerThanStream", 0, 0, 5000, 0, 1000, 1000},
    {"SizeLargerThanRest", 0, 990, 64, 990, 10, 1000},
    {"SizeZero", 500, 0, 0, 0, 0, 0},
    {"SizeLimited", 0, 3, 100, 3, 100, 103},
    {"SizeLimitedFromPosition", 200, -1, 65, 200, 65, 265},
    {"StartAtEnd", 0, 1000, -1, 1000, 0, 1000},
    // Past the end there is nothing to digest, and the position stays where it was set.
    {"StartPastEnd", 0, 1500, -1, 1000, 0, 1500},
    {"StartPastEndWithSize", 0, 1500, 10, 1000, 0, 1500},
    {"PositionPastEnd", 1500, -1, -1, 1000, 0, 1500},
};

class Runs : public testing::TestWithParam<std::tuple<TAlgorithm, TRunCase>> {};

TEST_P(Runs, DigestExactlyTheRunAndLeaveTheStreamAfterIt) {
  const auto& [algorithm, c] = GetParam();
  const auto hash = algorithm.Class->Create();
  const TBytes data = Pattern(std::size_t(StreamSize));
  const auto runStart = data.begin() + std::ptrdiff_t(c.RunStart);
  const TBytes run(runStart, runStart + std::ptrdiff_t(c.RunLength));

  TMemoryStream stream;
  WriteBytesToStream(stream, data);
  // Set after the writing, which moves the position itself.
  stream.SetPosition(c.Position);
  // Only the pair (-1, -1) takes the one-argument call. A start of -1 with size 65 still goes
  // through the three-argument one.
  const String digest = c.StartPos == -1 && c.Size == -1
                            ? hash->HashStreamAsHex(stream)
                            : hash->HashStreamAsHex(stream, c.StartPos, c.Size);
  EXPECT_EQ(digest, hash->HashBytesAsHex(run));
  EXPECT_EQ(stream.Position(), c.PositionAfter);
  // Digesting must not grow the stream, even with a start of 1500 in 1000 bytes.
  EXPECT_EQ(stream.Size(), StreamSize);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Runs, testing::Combine(testing::ValuesIn(Algorithms), testing::ValuesIn(RunCases)),
    [](const auto& AInfo) {
      return std::string(std::get<0>(AInfo.param).Name) + "_" + std::get<1>(AInfo.param).Name;
    });

} // namespace
