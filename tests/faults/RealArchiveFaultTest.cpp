// The launch sequence on the real file system through the launcher's own platform, with only the
// question and the shell request kept in memory: what lies at "Data\English.big", in a game
// folder whose path may be Czech, and a read that fails half way through the real file.
// Every case also proves what must not happen: nothing written under the test's folders, no
// second question, at most one start.
#include <gtest/gtest.h>

#include <filesystem>

#include "FaultyStream.h"
#include "GameFolder.h"
#include "IdHashMessageDigest.h"
#include "LaunchSequence.h"
#include "RecordingPlatform.h"

namespace fs = std::filesystem;

namespace {

const std::u16string CzechGame = u"Hry/\u010Cesk\u00E1 verze";

enum class TArchive { Absent, NoDataFolder, Folder, Matching, Mismatching, ReadFails };

struct TRealCase {
  const char* Name;
  std::u16string GamePath;
  TArchive Archive;
  TQuestionAnswer Answer;
  bool ExpectOpen, ExpectQuestion, ExpectStart, ExpectReadError;
};

const TRealCase RealCases[] = {
    {"NoDataFolder", u"game", TArchive::NoDataFolder, TQuestionAnswer::Yes, false, false, false,
     false},
    {"ArchiveAbsent", u"game", TArchive::Absent, TQuestionAnswer::Yes, false, false, false, false},
    {"FolderInPlaceOfTheArchive", u"game", TArchive::Folder, TQuestionAnswer::Yes, false, false,
     false, false},
    {"CzechFolderMatching", CzechGame, TArchive::Matching, TQuestionAnswer::No, true, false, true,
     false},
    {"CzechFolderMismatchAnsweredYes", CzechGame, TArchive::Mismatching, TQuestionAnswer::Yes, true,
     true, true, false},
    {"CzechFolderMismatchAnsweredNo", CzechGame, TArchive::Mismatching, TQuestionAnswer::No, true,
     true, false, false},
    {"CzechFolderQuestionNotShown", CzechGame, TArchive::Mismatching, TQuestionAnswer::NotShown,
     true, true, false, false},
    {"ReadFailsHalfWay", CzechGame, TArchive::ReadFails, TQuestionAnswer::Yes, true, false, false,
     true},
};

void PrintTo(const TRealCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// More than one large read, so the failure comes after whole reads were digested.
constexpr std::size_t ArchiveSize = 600000;
constexpr std::int64_t ReadableBytes = 300000;

class RealArchive : public testing::TestWithParam<TRealCase> {};

TEST_P(RealArchive, DecidesAsTheArchiveDemandsAndWritesNothing) {
  const TRealCase& c = GetParam();
  TGameFolder folder(c.GamePath);
  const TBytes content = ArchiveContent(ArchiveSize);
  switch (c.Archive) {
  case TArchive::NoDataFolder:
    break;
  case TArchive::Absent:
    fs::create_directories(folder.Game() / "Data");
    folder.WriteFile(folder.Game() / "Data" / "English.bak", content);
    break;
  case TArchive::Folder:
    fs::create_directories(folder.Archive());
    folder.WriteFile(folder.Archive() / "English.big", content);
    break;
  default:
    folder.WriteArchive(content);
    break;
  }
  // The game itself, never to be touched by the launcher.
  folder.WriteFile(folder.Game() / "ZORX.exe", {'M', 'Z'});
  folder.WriteFile(folder.Game() / "ZORX_Czech.SkuDef", {'c', 'z'});

  TBytes released = content;
  if (c.Archive == TArchive::Mismatching) released[ArchiveSize / 2] ^= 0x01;
  const String expected = TIdHashMessageDigest5().HashBytesAsHex(released);

  const std::unique_ptr<LauncherPlatform> real = MakeRealPlatform();
  TRecordingPlatform platform(*real);
  platform.Answer = c.Answer;
  if (c.Archive == TArchive::ReadFails) {
    platform.WrapStream = [](std::unique_ptr<TStream> AFile) -> std::unique_ptr<TStream> {
      return std::make_unique<TFaultyStream>(std::move(AFile), ReadableBytes);
    };
  }
  const TTreeSnapshot before = Snapshot(folder.Root());

  if (c.ExpectReadError) {
    EXPECT_THROW(RunLaunchSequence(platform, expected), EReadError);
  } else {
    EXPECT_EQ(RunLaunchSequence(platform, expected), 0);
  }

  EXPECT_EQ(platform.Opens, c.ExpectOpen ? 1 : 0);
  EXPECT_EQ(platform.Questions.size(), c.ExpectQuestion ? 1u : 0u);
  const std::vector<ShellRequestRecord> start{
      {u"open", u"ZORX.exe", u"-config ZORX_Czech.SkuDef", ShowNormal}};
  EXPECT_EQ(platform.ShellRequests, c.ExpectStart ? start : std::vector<ShellRequestRecord>{});
  const TTreeSnapshot after = Snapshot(folder.Root());
  EXPECT_EQ(after, before) << "before:\n" << Describe(before) << "after:\n" << Describe(after);
}

INSTANTIATE_TEST_SUITE_P(Faults, RealArchive, testing::ValuesIn(RealCases),
                         [](const testing::TestParamInfo<TRealCase>& AInfo) {
                           return AInfo.param.Name;
                         });

} // namespace
