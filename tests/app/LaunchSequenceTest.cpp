// The launch decision driven through the fake platform: what was asked, what was started, and
// the exit code, for every way the archive can be.
#include <gtest/gtest.h>

#include "FakeLauncherPlatform.h"
#include "IdHashMessageDigest.h"
#include "LaunchSequence.h"

namespace {

const String Archive(DataArchivePath);
const TBytes ReleaseArchive{'Z', 'O', 'R', 'X', ' ', 'b', 'i', 'g', '\n'};
// MD5 of ReleaseArchive ("ZORX big\n"), as md5sum prints it, in capitals.
const String ReleaseDigest = u"4AC106C842B2C79728529F2F6CAF0190";

String Lowercase(String AText) {
  for (char16_t& c : AText)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return AText;
}

enum class ArchiveState { Absent, Folder, Release, OneByteDifferent, Empty };

struct Case {
  const char* Name;
  ArchiveState State;
  TQuestionAnswer Answer;
  bool LowercaseExpected;
  bool ExpectQuestion;
  bool ExpectStart;
};

const Case Cases[] = {
    {"AbsentArchive", ArchiveState::Absent, TQuestionAnswer::Yes, false, false, false},
    {"FolderInItsPlace", ArchiveState::Folder, TQuestionAnswer::Yes, false, false, false},
    {"MatchingDigest", ArchiveState::Release, TQuestionAnswer::No, false, false, true},
    {"MismatchAnsweredYes", ArchiveState::OneByteDifferent, TQuestionAnswer::Yes, false, true,
     true},
    {"MismatchAnsweredNo", ArchiveState::OneByteDifferent, TQuestionAnswer::No, false, true, false},
    {"QuestionNotShown", ArchiveState::OneByteDifferent, TQuestionAnswer::NotShown, false, true,
     false},
    {"EmptyArchiveAsks", ArchiveState::Empty, TQuestionAnswer::No, false, true, false},
    {"DigestDiffersOnlyInCase", ArchiveState::Release, TQuestionAnswer::No, true, true, false},
};

void PrintTo(const Case& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class LaunchSequenceTest : public testing::TestWithParam<Case> {};

TEST_P(LaunchSequenceTest, AsksStartsAndExitsAsTheArchiveDemands) {
  const Case& c = GetParam();
  FakeLauncherPlatform platform;
  platform.Answer = c.Answer;
  switch (c.State) {
  case ArchiveState::Absent:
    break;
  case ArchiveState::Folder:
    platform.Folders.push_back(Archive);
    break;
  case ArchiveState::Release:
    platform.Files[Archive] = ReleaseArchive;
    break;
  case ArchiveState::OneByteDifferent:
    platform.Files[Archive] = ReleaseArchive;
    platform.Files[Archive][3] ^= 0x01;
    break;
  case ArchiveState::Empty:
    platform.Files[Archive] = {};
    break;
  }
  const String expected = c.LowercaseExpected ? Lowercase(ReleaseDigest) : ReleaseDigest;

  EXPECT_EQ(RunLaunchSequence(platform, expected), 0);

  EXPECT_EQ(platform.ExistenceTests, std::vector<String>{Archive});
  const bool present = c.State != ArchiveState::Absent && c.State != ArchiveState::Folder;
  EXPECT_EQ(platform.Opened, present ? std::vector<String>{Archive} : std::vector<String>{});
  const std::vector<QuestionRecord> question{{String(MismatchCaption), String(MismatchText)}};
  EXPECT_EQ(platform.Questions, c.ExpectQuestion ? question : std::vector<QuestionRecord>{});
  const std::vector<ShellRequestRecord> start{
      {u"open", u"ZORX.exe", u"-config ZORX_Czech.SkuDef", ShowNormal}};
  EXPECT_EQ(platform.ShellRequests, c.ExpectStart ? start : std::vector<ShellRequestRecord>{});
}

INSTANTIATE_TEST_SUITE_P(Archives, LaunchSequenceTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& AInfo) {
                           return AInfo.param.Name;
                         });

TEST(LaunchSequence, ReleaseDigestIsTheMd5OfTheFixture) {
  TIdHashMessageDigest5 md5;
  EXPECT_EQ(md5.HashBytesAsHex(ReleaseArchive), ReleaseDigest);
}

TEST(LaunchSequence, ArchiveThatCannotBeOpenedReachesTheCallerUntouched) {
  FakeLauncherPlatform platform;
  platform.Answer = TQuestionAnswer::Yes;
  platform.Locked.push_back(Archive);
  try {
    RunLaunchSequence(platform, ReleaseDigest);
    FAIL() << "the failure to open the archive was swallowed";
  } catch (const EFOpenError& failure) {
    EXPECT_EQ(failure.ClassName(), u"EFOpenError");
    EXPECT_EQ(failure.Message().rfind(u"Cannot open file \"C:\\Game\\Data\\English.big\". ", 0),
              0u);
  }
  EXPECT_TRUE(platform.Questions.empty());
  EXPECT_TRUE(platform.ShellRequests.empty());
}

TEST(LaunchSequence, TextsAreTheLocalisationsOwn) {
  EXPECT_EQ(DataArchivePath, u"Data\\English.big");
  EXPECT_EQ(MismatchCaption, u"Nesouhlas\u00ED verze hry");
  EXPECT_EQ(MismatchText, u"Byla nalezena nekompatibiln\u00ED verze hry. Doporu\u010Duje se "
                          u"st\u00E1hnout \u010De\u0161tinu do va\u0161\u00ED verze hry.\r\n\r\n"
                          u"Opravdu chcete pokra\u010Dovat a riskovat probl\u00E9my?");
  EXPECT_EQ(GameExecutable, u"ZORX.exe");
  EXPECT_EQ(GameParameters, u"-config ZORX_Czech.SkuDef");
}

// Before the first read: the look-up, the open or the size of the archive stalls, as on a share
// that pauses. The progress is timed from the launcher's start: it shows once half a second has
// passed there, of unknown length, and a cancel ends the launch at once, nothing asked or
// started; left alone, the same progress goes on through the check to the game's start.
struct StallCase {
  const char* Name;
  FakeLauncherPlatform::TStall Stall;
  bool Cancelled;
};

const StallCase StallCases[] = {
    {"LookUpCancelled", FakeLauncherPlatform::TStall::LookUp, true},
    {"OpenCancelled", FakeLauncherPlatform::TStall::Open, true},
    {"SizeCancelled", FakeLauncherPlatform::TStall::Size, true},
    {"LookUpLeftAlone", FakeLauncherPlatform::TStall::LookUp, false},
    {"OpenLeftAlone", FakeLauncherPlatform::TStall::Open, false},
    {"SizeLeftAlone", FakeLauncherPlatform::TStall::Size, false},
};

void PrintTo(const StallCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class StallBeforeTheFirstReadTest : public testing::TestWithParam<StallCase> {};

TEST_P(StallBeforeTheFirstReadTest, ShowsTheProgressOnTimeAndACancelEndsTheLaunch) {
  const StallCase& c = GetParam();
  // The waits of half a second, and the one more at which the user cancels.
  const int due = int((ProgressDelay + TReadAheadStream::WaitSlice - std::chrono::milliseconds(1)) /
                      TReadAheadStream::WaitSlice);
  FakeLauncherPlatform platform;
  platform.Files[Archive] = ReleaseArchive;
  platform.Stall = c.Stall;
  const std::shared_ptr<FakeStallGate> gate = platform.Gate;
  if (c.Cancelled) {
    platform.CancelAtWaitBefore = due + 1;
  } else {
    platform.OpenGateAtWaitBefore = due + 1;
  }

  EXPECT_EQ(RunLaunchSequence(platform, ReleaseDigest), 0);
  // A call left behind by the cancel ends now, on its own thread.
  gate->Open();

  EXPECT_EQ(platform.ShownAtWaitBefore, due);
  EXPECT_EQ(platform.ShownBefore, std::vector<int>{TProgressPacer::NoFigure});
  EXPECT_TRUE(platform.Questions.empty());
  if (c.Cancelled) {
    EXPECT_EQ(platform.WaitsBefore, due + 1);
    EXPECT_TRUE(platform.ShellRequests.empty());
    // Cancelled before the check: no check begun.
    EXPECT_TRUE(platform.Checks.empty());
    return;
  }
  EXPECT_GE(platform.WaitsBefore, due + 1);
  ASSERT_EQ(platform.Checks.size(), 1u);
  // The same progress goes on: its figure follows the one shown without any.
  EXPECT_EQ(platform.Checks[0].Total, std::int64_t(ReleaseArchive.size()));
  EXPECT_EQ(platform.Checks[0].Shown, std::vector<int>{100});
  EXPECT_TRUE(platform.Checks[0].Ended);
  EXPECT_EQ(platform.ShellRequests.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stalls, StallBeforeTheFirstReadTest, testing::ValuesIn(StallCases),
                         [](const testing::TestParamInfo<StallCase>& AInfo) {
                           return AInfo.param.Name;
                         });

TEST(LaunchSequence, QuickMissingArchiveShowsNothing) {
  FakeLauncherPlatform platform;
  EXPECT_EQ(RunLaunchSequence(platform, ReleaseDigest), 0);
  EXPECT_EQ(platform.WaitsBefore, 0);
  EXPECT_TRUE(platform.ShownBefore.empty());
  EXPECT_TRUE(platform.Checks.empty());
  EXPECT_TRUE(platform.ShellRequests.empty());
}

// The stream is released before the hasher, and both on every way out.
class CountingStream : public TMemoryStream {
public:
  explicit CountingStream(int& ALive) : FLive(ALive) { ++FLive; }
  ~CountingStream() override { --FLive; }

private:
  int& FLive;
};

TEST(HashFileAsHex, ReleasesTheStreamOnEveryWayOut) {
  int live = 0;
  FakeLauncherPlatform platform;
  platform.Files[Archive] = ReleaseArchive;
  platform.StreamFactory = [&](const TBytes& AContent) -> std::unique_ptr<TStream> {
    auto stream = std::make_unique<CountingStream>(live);
    WriteBytesToStream(*stream, AContent);
    stream->SetPosition(0);
    return stream;
  };
  EXPECT_EQ(HashFileAsHex(platform, Archive), ReleaseDigest);
  EXPECT_EQ(live, 0);

  // A stream that announces more than it has makes the digest fail; it is still released.
  platform.StreamFactory = [&](const TBytes&) -> std::unique_ptr<TStream> {
    struct Lying : CountingStream {
      using CountingStream::CountingStream;
      std::int64_t Size() override { return 1000; }
    };
    return std::make_unique<Lying>(live);
  };
  EXPECT_THROW(HashFileAsHex(platform, Archive), EReadError);
  EXPECT_EQ(live, 0);
}

} // namespace
