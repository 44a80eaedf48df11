// What only Linux can do to the archive: links that lead nowhere or to a folder, pipes, devices
// and sockets; and the real platform's own question and shell request failing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <utility>

#include "FailureReport.h"
#include "GameFolder.h"
#include "IdHashMessageDigest.h"
#include "LaunchSequence.h"
#include "LauncherPlatform-posix.h"
#include "RecordingPlatform.h"
#include "ReportExpectation.h"
#include "SpecialFiles.h"
#include "SystemError.h"

namespace fs = std::filesystem;

namespace {

const String AnyDigest = u"00000000000000000000000000000000";

// Sets PATH for one test, so the shell request cannot find some other ZORX.exe.
class TScopedPath {
public:
  explicit TScopedPath(const std::string& APath) {
    if (const char* path = std::getenv("PATH")) FSaved = path;
    setenv("PATH", APath.c_str(), 1);
  }
  ~TScopedPath() { setenv("PATH", FSaved.c_str(), 1); }

private:
  std::string FSaved;
};

struct TLinkCase {
  const char* Name;
  const char* Target; // relative to Data/
  bool TargetIsFolder;
};

const TLinkCase LinkCases[] = {
    {"BrokenLink", "../../outside/missing.big", false},
    {"LinkToAFolder", "../../outside", true},
};

void PrintTo(const TLinkCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class ArchiveLink : public testing::TestWithParam<TLinkCase> {};

TEST_P(ArchiveLink, CountsAsAbsent) {
  TGameFolder folder;
  fs::create_directories(folder.Game() / "Data");
  fs::create_symlink(GetParam().Target, folder.Archive());
  PosixLauncherPlatform real;
  TRecordingPlatform platform(real);
  platform.Answer = TQuestionAnswer::Yes;
  const TTreeSnapshot before = Snapshot(folder.Root());

  EXPECT_EQ(RunLaunchSequence(platform, AnyDigest), 0);

  EXPECT_EQ(platform.Opens, 0);
  EXPECT_TRUE(platform.Questions.empty());
  EXPECT_TRUE(platform.ShellRequests.empty());
  EXPECT_EQ(Snapshot(folder.Root()), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, ArchiveLink, testing::ValuesIn(LinkCases),
                         [](const testing::TestParamInfo<TLinkCase>& AInfo) {
                           return AInfo.param.Name;
                         });

// A named pipe (with or without a writer), a device or a socket at the archive's place: not a
// data archive. The launcher neither waits for it nor digests it: the failure report
// names the archive and what it is, exit code 1, no question, no start.
struct TSpecialArchiveCase {
  TSpecialKind Kind;
  const char* What;
};

void PrintTo(const TSpecialArchiveCase& ACase, std::ostream* AOut) {
  *AOut << SpecialKindName(ACase.Kind);
}

const TSpecialArchiveCase SpecialArchiveCases[] = {
    {TSpecialKind::PipeWithoutWriter, "a named pipe"},
    {TSpecialKind::PipeWithWriter, "a named pipe"},
    {TSpecialKind::CharacterDevice, "a character device"},
    {TSpecialKind::BlockDevice, "a block device"},
    {TSpecialKind::Socket, "a socket"},
};

class SpecialArchive : public testing::TestWithParam<TSpecialArchiveCase> {};

TEST_P(SpecialArchive, EndsWithTheFailureReportWithoutWaiting) {
  TGameFolder folder;
  const auto special = MakeSpecialFile(GetParam().Kind, folder.Archive(), "abc");
  if (!special) GTEST_SKIP() << "cannot make one here";
  PosixLauncherPlatform real;
  TRecordingPlatform platform(real);
  platform.Answer = TQuestionAnswer::Yes;
  const TTreeSnapshot before = Snapshot(folder.Root());

  int exitCode = -1;
  std::string report;
  {
    const TDeadline deadline(30);
    testing::internal::CaptureStderr();
    exitCode = RunWithFailureReport([&] { return RunLaunchSequence(platform, AnyDigest); });
    report = testing::internal::GetCapturedStderr();
  }

  EXPECT_EQ(exitCode, 1);
  const std::string path = ToUtf8(folder.Archive().u16string());
  EXPECT_TRUE(IsFailureReport(report, "EFOpenError",
                              "Cannot open file \"" + path + "\". It is " + GetParam().What +
                                  ", not a regular file"));
  EXPECT_EQ(platform.Opens, 1);
  EXPECT_TRUE(platform.Questions.empty());
  EXPECT_TRUE(platform.ShellRequests.empty());
  EXPECT_EQ(Snapshot(folder.Root()), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, SpecialArchive, testing::ValuesIn(SpecialArchiveCases),
                         [](const testing::TestParamInfo<TSpecialArchiveCase>& AInfo) {
                           return std::string(SpecialKindName(AInfo.param.Kind));
                         });

// Reads through the real file stream and, after its first read, lets the archive change as
// another program would while the launcher digests it.
class TChangingArchiveStream : public TStream {
public:
  TChangingArchiveStream(std::unique_ptr<TStream> AReal, std::function<void()> AChange)
      : FReal(std::move(AReal)), FChange(std::move(AChange)) {}
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    const std::int64_t delivered = FReal->Read(ABuffer, ACount);
    if (FChange) std::exchange(FChange, nullptr)();
    return delivered;
  }
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override {
    return FReal->Write(ABuffer, ACount);
  }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    return FReal->Seek(AOffset, AOrigin);
  }
  std::int64_t Size() override { return FReal->Size(); }

private:
  std::unique_ptr<TStream> FReal;
  std::function<void()> FChange;
};

struct TArchiveChangeCase {
  const char* Name;
  void (*Change)(const fs::path& AArchive);
};

void PrintTo(const TArchiveChangeCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

const TArchiveChangeCase ArchiveChangeCases[] = {
    {"Grows",
     [](const fs::path& AArchive) {
       std::ofstream(AArchive, std::ios::binary | std::ios::app) << "appended";
     }},
    {"Shrinks", [](const fs::path& AArchive) { fs::resize_file(AArchive, 1000); }},
};

class ChangingArchive : public testing::TestWithParam<TArchiveChangeCase> {};

// Linux lets a writer in while the archive is digested: such an archive ends with the failure
// report, never with a digest (a matching one would start the game on a half-written archive).
TEST_P(ChangingArchive, EndsWithTheFailureReport) {
  TGameFolder folder;
  const TBytes content = ArchiveContent(3 * 256 * 1024 + 100);
  folder.WriteArchive(content);
  const String matching = TIdHashMessageDigest5().HashBytesAsHex(content);
  PosixLauncherPlatform real;
  TRecordingPlatform platform(real);
  platform.Answer = TQuestionAnswer::Yes;
  const fs::path archive = folder.Archive();
  platform.WrapStream = [&](std::unique_ptr<TStream> AStream) -> std::unique_ptr<TStream> {
    return std::make_unique<TChangingArchiveStream>(std::move(AStream),
                                                    [&] { GetParam().Change(archive); });
  };

  testing::internal::CaptureStderr();
  const int exitCode = RunWithFailureReport([&] { return RunLaunchSequence(platform, matching); });
  const std::string report = testing::internal::GetCapturedStderr();

  EXPECT_EQ(exitCode, 1);
  EXPECT_TRUE(IsFailureReport(report, "EReadError",
                              "Cannot read file \"" + ToUtf8(archive.u16string()) +
                                  "\". It changed while being read"));
  EXPECT_TRUE(platform.Questions.empty());
  EXPECT_TRUE(platform.ShellRequests.empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, ChangingArchive, testing::ValuesIn(ArchiveChangeCases),
                         [](const testing::TestParamInfo<TArchiveChangeCase>& AInfo) {
                           return AInfo.param.Name;
                         });

// The launcher itself with its own platform, in a folder whose game only leaves a mark outside
// the game folder when it is started.
class RealPlatformFaults : public testing::Test {
protected:
  void SetUp() override {
    FFolder.WriteArchive(ArchiveContent(5000));
    FFolder.WriteFile(FFolder.Game() / "ZORX.exe", {});
    const std::string script = "#!/bin/sh\necho \"$@\" >> \"" +
                               ToUtf8((FFolder.Root() / "outside" / "started").u16string()) +
                               "\"\n";
    FFolder.WriteFile(FFolder.Game() / "ZORX.exe", TBytes(script.begin(), script.end()));
    fs::permissions(FFolder.Game() / "ZORX.exe", fs::perms::owner_exec, fs::perm_options::add);
  }

  bool GameStarted() const { return fs::exists(FFolder.Root() / "outside" / "started"); }

  TGameFolder FFolder{u"Hry/\u010Cesk\u00E1 verze"};
};

// Without a terminal the real question cannot be shown: treated as No, nothing started.
TEST_F(RealPlatformFaults, QuestionThatCannotBeShownCountsAsNo) {
  const TTreeSnapshot before = Snapshot(FFolder.Root());
  EXPECT_EXIT(
      {
        setsid(); // no controlling terminal from here on
        PosixLauncherPlatform real;
        TRecordingPlatform platform(real);
        platform.RealQuestion = true;
        const int exitCode =
            RunWithFailureReport([&] { return RunLaunchSequence(platform, AnyDigest); });
        const bool asExpected = exitCode == 0 &&
                                platform.Answers == std::vector{TQuestionAnswer::NotShown} &&
                                platform.ShellRequests.empty();
        std::exit(asExpected ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
  EXPECT_FALSE(GameStarted());
  EXPECT_EQ(Snapshot(FFolder.Root()), before);
}

// The shell finds no game: the launcher says nothing and ends with 0.
TEST_F(RealPlatformFaults, GameThatCannotBeStartedIsNotReported) {
  fs::remove(FFolder.Game() / "ZORX.exe");
  const TScopedPath path((FFolder.Root() / "outside").string());
  const String matching = TIdHashMessageDigest5().HashBytesAsHex(ArchiveContent(5000));
  const TTreeSnapshot before = Snapshot(FFolder.Root());
  PosixLauncherPlatform platform;

  testing::internal::CaptureStderr();
  const int exitCode = RunWithFailureReport([&] { return RunLaunchSequence(platform, matching); });
  const std::string output = testing::internal::GetCapturedStderr();

  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(output, "");
  EXPECT_FALSE(GameStarted());
  EXPECT_EQ(Snapshot(FFolder.Root()), before);
}

} // namespace
