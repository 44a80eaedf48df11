// The read error through the run time's top-level handler, as the launcher's entry runs it: the
// report on stderr and exit code 1, never the question, never the game.
#include <gtest/gtest.h>

#include <cerrno>

#include "FailureReport.h"
#include "FakeLauncherPlatform.h"
#include "FaultyStream.h"
#include "GameFolder.h"
#include "LaunchSequence.h"
#include "ReportExpectation.h"
#include "SystemError.h"

namespace {

const String Archive(DataArchivePath);

TEST(ReadErrorReport, ReportsTheFailureAndExitsWith1) {
  FakeLauncherPlatform platform;
  platform.Files[Archive] = ArchiveContent(4096);
  platform.Answer = TQuestionAnswer::Yes;
  platform.StreamFactory = [](const TBytes& AContent) -> std::unique_ptr<TStream> {
    auto file = std::make_unique<TMemoryStream>();
    WriteBytesToStream(*file, AContent);
    file->SetPosition(0);
    return std::make_unique<TFaultyStream>(std::move(file), 1000, 4096, EIO);
  };
  const String anyDigest = u"00000000000000000000000000000000";

  testing::internal::CaptureStderr();
  const int exitCode = RunWithFailureReport([&] { return RunLaunchSequence(platform, anyDigest); });
  const std::string report = testing::internal::GetCapturedStderr();

  EXPECT_EQ(exitCode, 1);
  // What the digest saw, then why the file delivered nothing.
  EXPECT_TRUE(IsFailureReport(report, "EReadError",
                              "Stream read error: the stream delivered 1000 of 4096 bytes. " +
                                  ToUtf8(SysErrorMessage(EIO))));
  EXPECT_TRUE(platform.Questions.empty());
  EXPECT_TRUE(platform.ShellRequests.empty());
}

} // namespace
