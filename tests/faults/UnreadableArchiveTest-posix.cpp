// A file the user may not read at the archive's place, or a folder the user may not look into. Root
// reads every file whatever its permissions, so ctest runs this program only through
// run-as-nobody.sh, which drops root's rights.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

#include "FailureReport.h"
#include "GameFolder.h"
#include "LaunchSequence.h"
#include "LauncherPlatform-posix.h"
#include "RecordingPlatform.h"
#include "ReportExpectation.h"
#include "SystemError.h"

namespace fs = std::filesystem;

namespace {

const String AnyDigest = u"00000000000000000000000000000000";

// Where the permissions are taken away: from the archive itself, or from the folder it lies in
// (then nothing under it can even be looked at, yet something may be there).
struct TUnreadableCase {
  const char* Name;
  bool FolderClosed;
};

void PrintTo(const TUnreadableCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

const TUnreadableCase UnreadableCases[] = {{"ArchiveUnreadable", false},
                                           {"DataFolderClosed", true}};

class UnreadableArchive : public testing::TestWithParam<TUnreadableCase> {};

TEST_P(UnreadableArchive, ReportsEFOpenErrorAndExitsWith1) {
  ASSERT_NE(geteuid(), 0u) << "root reads a file without read permission: run this through "
                              "run-as-nobody.sh";
  TGameFolder folder;
  folder.WriteArchive(ArchiveContent(1000));
  fs::permissions(GetParam().FolderClosed ? folder.Archive().parent_path() : folder.Archive(),
                  fs::perms::none);
  PosixLauncherPlatform real;
  TRecordingPlatform platform(real);
  platform.Answer = TQuestionAnswer::Yes;
  const TTreeSnapshot before = Snapshot(folder.Root());

  testing::internal::CaptureStderr();
  const int exitCode = RunWithFailureReport([&] { return RunLaunchSequence(platform, AnyDigest); });
  const std::string report = testing::internal::GetCapturedStderr();

  EXPECT_EQ(exitCode, 1);
  const std::string path = ToUtf8(folder.Archive().u16string());
  EXPECT_TRUE(
      IsFailureReport(report, "EFOpenError",
                      "Cannot open file \"" + path + "\". " + ToUtf8(SysErrorMessage(EACCES))));
  EXPECT_EQ(platform.Opens, 1);
  EXPECT_TRUE(platform.Questions.empty());
  EXPECT_TRUE(platform.ShellRequests.empty());
  EXPECT_EQ(Snapshot(folder.Root()), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, UnreadableArchive, testing::ValuesIn(UnreadableCases),
                         [](const testing::TestParamInfo<TUnreadableCase>& AInfo) {
                           return AInfo.param.Name;
                         });

} // namespace
