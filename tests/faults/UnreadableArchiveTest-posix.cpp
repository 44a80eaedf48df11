// A file the user may not read at the archive's place. Root reads every file whatever its
// permissions, so ctest runs this program only through run-as-nobody.sh, which drops root's rights.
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

TEST(UnreadableArchive, ReportsEFOpenErrorAndExitsWith1) {
  ASSERT_NE(geteuid(), 0u) << "root reads a file without read permission: run this through "
                              "run-as-nobody.sh";
  TGameFolder folder;
  folder.WriteArchive(ArchiveContent(1000));
  fs::permissions(folder.Archive(), fs::perms::none);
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

} // namespace
