/*
 * Digests a sparse file larger than 4 GiB through a file stream, whole and in runs near or past
 * that boundary. The whole file is compared with a fixed MD5 text, each run with the digest of the
 * same bytes rebuilt in memory.
 */
#include <gtest/gtest.h>

#include <string>

#include "FileStream.h"
#include "IdHashMessageDigest.h"
#include "LargeFile.h"

namespace {

// A name per case keeps tests run side by side from replacing or removing each other's file.
String FileNameFor(const std::string& ACase) { return u"large-file-" + FromUtf8(ACase) + u".bin"; }

// Every byte past 4 GiB is read and counted in the length, through 64-bit size and positions.
TEST(LargeFile, WholeFileThroughTFileStreamMatchesMd5sum) {
  const TSparseFile file(FileNameFor("whole"), LargeFileSize, LargeFileMarkers);
  TFileStream stream(file.FileName());
  ASSERT_EQ(stream.Size(), LargeFileSize);

  TIdHashMessageDigest5 hash;
  EXPECT_EQ(hash.HashStreamAsHex(stream), LargeFileMd5);
  EXPECT_EQ(stream.Position(), LargeFileSize);
}

struct TRunCase {
  const char* Name;
  std::int64_t StartPos;
  std::int64_t Size;
  // The run that must be digested.
  std::int64_t RunStart;
  std::int64_t RunLength;
};

void PrintTo(const TRunCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// The first run starts 40 bytes before the boundary and ends 60 after it, so it takes in the
// marker written across it.
const TRunCase RunCases[] = {
    {"AcrossFourGiB", FourGiB - 40, 100, FourGiB - 40, 100},
    {"PastFourGiB", FourGiB + 5, 70, FourGiB + 5, 70},
    {"Tail", LargeFileSize - 70, -1, LargeFileSize - 70, 70},
    {"StartPastTheEnd", LargeFileSize + 10, -1, LargeFileSize, 0},
};

class LargeFileRuns : public testing::TestWithParam<TRunCase> {};

TEST_P(LargeFileRuns, StartBeyondFourGiB) {
  const TRunCase& c = GetParam();
  const TSparseFile file(FileNameFor(c.Name), LargeFileSize, LargeFileMarkers);
  TFileStream stream(file.FileName());

  TIdHashMessageDigest5 hash;
  EXPECT_EQ(hash.HashStreamAsHex(stream, c.StartPos, c.Size),
            hash.HashBytesAsHex(LargeFileBytes(c.RunStart, c.RunLength)));
  // A start past the end stays where it was set: LargeFileSize + 10 is larger than the run's end,
  // LargeFileSize.
  EXPECT_EQ(stream.Position(), std::max(c.StartPos, c.RunStart + c.RunLength));
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeFileRuns, testing::ValuesIn(RunCases),
                         [](const testing::TestParamInfo<TRunCase>& AInfo) {
                           return AInfo.param.Name;
                         });

} // namespace
