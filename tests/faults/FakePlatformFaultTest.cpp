// A read error in the middle of the archive, over the in-memory platform: the failure escapes
// the launch sequence as EReadError, and neither the question nor the game comes of it.
#include <gtest/gtest.h>

#include <limits>

#include "FakeLauncherPlatform.h"
#include "FaultyStream.h"
#include "GameFolder.h"
#include "IdHashMessageDigest.h"
#include "LaunchSequence.h"

namespace {

const String Archive(DataArchivePath);
constexpr std::int64_t Unlimited = std::numeric_limits<std::int64_t>::max();

struct TReadCase {
  const char* Name;
  std::size_t ArchiveSize;
  std::int64_t GoodBytes; // where reads start delivering 0
  std::int64_t MaxRead;   // bytes per read at most
  bool ExpectReadError;
};

const TReadCase ReadCases[] = {
    {"NothingReadable", 4096, 0, Unlimited, true},
    {"MiddleOfTheArchive", 4096, 1000, Unlimited, true},
    {"OnlyTheLastByteMissing", 4096, 4095, Unlimited, true},
    {"InTheLastPartialBlock", 4100, 4097, Unlimited, true},
    {"AtTheEndOfTheFirstLargeRead", 300000, 256 * 1024, Unlimited, true},
    {"InsideTheSecondLargeRead", 600000, 400000, Unlimited, true},
    {"ShortReadsInTheMiddle", 4096, 1000, 7, true},
    // Short reads that deliver everything in the end are no failure.
    {"ShortReadsThroughout", 300000, Unlimited, 4093, false},
    {"OneByteReads", 4096, Unlimited, 1, false},
};

void PrintTo(const TReadCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class ReadErrorInTheArchive : public testing::TestWithParam<TReadCase> {};

TEST_P(ReadErrorInTheArchive, FailsWithEReadErrorNeverAsksNeverStarts) {
  const TReadCase& c = GetParam();
  FakeLauncherPlatform platform;
  platform.Files[Archive] = ArchiveContent(c.ArchiveSize);
  // A swallowed read error would give some digest; with Yes, any digest would start the game.
  platform.Answer = TQuestionAnswer::Yes;
  platform.StreamFactory = [&](const TBytes& AContent) -> std::unique_ptr<TStream> {
    auto file = std::make_unique<TMemoryStream>();
    WriteBytesToStream(*file, AContent);
    file->SetPosition(0);
    return std::make_unique<TFaultyStream>(std::move(file), c.GoodBytes, c.MaxRead);
  };
  const String expected = TIdHashMessageDigest5().HashBytesAsHex(platform.Files[Archive]);

  if (c.ExpectReadError) {
    try {
      RunLaunchSequence(platform, expected);
      ADD_FAILURE() << "the read error was swallowed";
    } catch (const EReadError& failure) {
      EXPECT_EQ(failure.ClassName(), u"EReadError");
      EXPECT_EQ(failure.Message().rfind(u"Stream read error", 0), 0u) << failure.what();
    }
    EXPECT_TRUE(platform.ShellRequests.empty());
  } else {
    EXPECT_EQ(RunLaunchSequence(platform, expected), 0);
    EXPECT_EQ(platform.ShellRequests.size(), 1u);
  }
  EXPECT_EQ(platform.Opened, std::vector<String>{Archive});
  EXPECT_TRUE(platform.Questions.empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, ReadErrorInTheArchive, testing::ValuesIn(ReadCases),
                         [](const testing::TestParamInfo<TReadCase>& AInfo) {
                           return AInfo.param.Name;
                         });

} // namespace
