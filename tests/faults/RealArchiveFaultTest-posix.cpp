// What only Linux can do to the archive: links that lead nowhere or to a folder, pipes, devices
// and sockets; the real platform's own question failing, and its start of the game.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

// What lies at "Data/English.big" (or at "Data") besides a plain file or folder. The archive is
// absent only when nothing is there or a folder is; whatever else is there but cannot be read as a
// file ends with the failure report naming the system's reason, as on Windows.
enum class TLinkOutcome { Absent, Report, Digested };

struct TLinkCase {
  const char* Name;
  // Links to make, each as {link relative to the game folder, target}.
  std::vector<std::pair<const char*, const char*>> Links;
  TLinkOutcome Outcome;
  int Error; // the open's error, for a report
};

const TLinkCase LinkCases[] = {
    {"BrokenLink",
     {{"Data/English.big", "../../outside/missing.big"}},
     TLinkOutcome::Report,
     ENOENT},
    {"LinkToItself", {{"Data/English.big", "English.big"}}, TLinkOutcome::Report, ELOOP},
    {"LinkLoopOfTwo",
     {{"Data/English.big", "Other.big"}, {"Data/Other.big", "English.big"}},
     TLinkOutcome::Report,
     ELOOP},
    {"DataFolderLinkToItself", {{"Data", "Data"}}, TLinkOutcome::Report, ELOOP},
    {"LinkToAFolder", {{"Data/English.big", "../../outside"}}, TLinkOutcome::Absent, 0},
    {"DataFolderLinkToNothing", {{"Data", "../outside/missing"}}, TLinkOutcome::Absent, 0},
    {"LinkToAnArchive",
     {{"Data/English.big", "../../outside/English.big"}},
     TLinkOutcome::Digested,
     0},
};

void PrintTo(const TLinkCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class ArchiveLink : public testing::TestWithParam<TLinkCase> {};

TEST_P(ArchiveLink, IsAbsentOnlyWhenNothingOrAFolderIsThere) {
  const TLinkCase& c = GetParam();
  TGameFolder folder;
  fs::create_directories(folder.Game() / "Data");
  folder.WriteFile(folder.Root() / "outside" / "English.big", ArchiveContent(3000));
  for (const auto& [link, target] : c.Links) {
    fs::remove(folder.Game() / link);
    fs::create_symlink(target, folder.Game() / link);
  }
  PosixLauncherPlatform real;
  TRecordingPlatform platform(real);
  platform.Answer = TQuestionAnswer::Yes;
  const TTreeSnapshot before = Snapshot(folder.Root());

  testing::internal::CaptureStderr();
  const int exitCode = RunWithFailureReport([&] { return RunLaunchSequence(platform, AnyDigest); });
  const std::string report = testing::internal::GetCapturedStderr();

  const bool reported = c.Outcome == TLinkOutcome::Report;
  EXPECT_EQ(exitCode, reported ? 1 : 0);
  if (reported) {
    const std::string path = ToUtf8(folder.Archive().u16string());
    EXPECT_TRUE(
        IsFailureReport(report, "EFOpenError",
                        "Cannot open file \"" + path + "\". " + ToUtf8(SysErrorMessage(c.Error))));
  } else {
    EXPECT_EQ(report, "");
  }
  EXPECT_EQ(platform.Opens, c.Outcome == TLinkOutcome::Absent ? 0 : 1);
  const bool digested = c.Outcome == TLinkOutcome::Digested;
  EXPECT_EQ(platform.Questions.size(), digested ? 1u : 0u);
  EXPECT_EQ(platform.ShellRequests.size(), digested ? 1u : 0u);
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
  const TDeadline deadline(30);
  TGameFolder folder;
  const auto special = MakeSpecialFile(GetParam().Kind, folder.Archive(), "abc");
  if (!special) GTEST_SKIP() << "cannot make one here";
  PosixLauncherPlatform real;
  TRecordingPlatform platform(real);
  platform.Answer = TQuestionAnswer::Yes;
  const TTreeSnapshot before = Snapshot(folder.Root());

  testing::internal::CaptureStderr();
  const int exitCode = RunWithFailureReport([&] { return RunLaunchSequence(platform, AnyDigest); });
  const std::string report = testing::internal::GetCapturedStderr();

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

// An archive whose system reports a size of 0 (as procfs and some FUSE and network file
// systems do) is digested to its end: the matching digest starts the game, no question.
TEST(ArchiveOfNoReportedSize, IsDigestedToItsEnd) {
  TGameFolder folder;
  fs::create_directories(folder.Game() / "Data");
  fs::create_symlink("/proc/version", folder.Archive());
  std::ifstream file("/proc/version", std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(file), {}};
  const String matching =
      TIdHashMessageDigest5().HashBytesAsHex(TBytes(content.begin(), content.end()));
  PosixLauncherPlatform real;
  TRecordingPlatform platform(real);

  EXPECT_EQ(RunWithFailureReport([&] { return RunLaunchSequence(platform, matching); }), 0);
  EXPECT_TRUE(platform.Questions.empty());
  EXPECT_EQ(platform.ShellRequests.size(), 1u);
}

// A read the system fails (a process's memory where nothing is mapped gives EIO) ends with the
// failure report naming the system's reason, never with a digest of what came before it.
TEST(ArchiveReadError, ReportsTheSystemsReason) {
  TGameFolder folder;
  fs::create_directories(folder.Game() / "Data");
  fs::create_symlink("/proc/self/mem", folder.Archive());
  PosixLauncherPlatform real;
  TRecordingPlatform platform(real);
  platform.Answer = TQuestionAnswer::Yes;

  testing::internal::CaptureStderr();
  const int exitCode = RunWithFailureReport([&] { return RunLaunchSequence(platform, AnyDigest); });
  const std::string report = testing::internal::GetCapturedStderr();

  EXPECT_EQ(exitCode, 1);
  EXPECT_TRUE(
      IsFailureReport(report, "EReadError", "Stream read error. " + ToUtf8(SysErrorMessage(EIO))));
  EXPECT_TRUE(platform.Questions.empty());
  EXPECT_TRUE(platform.ShellRequests.empty());
}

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

// How the game is started, and what the player is told when it cannot be: the game folder's
// ZORX.exe (a script of its own, a Windows program, or something that runs nowhere), and a stand-in
// "wine" on PATH or none. Whatever happens, the launcher ends with exit code 0; a start that
// failed is named on standard error with its reason.
enum class TGame { Script, WindowsProgram, NotAProgram, OnPathOnly, Missing };

struct TGameStartCase {
  const char* Name;
  TGame Game;
  bool Executable;
  bool Wine;
  // What was started recorded: who it is, its current folder, then its arguments ("" when
  // nothing was started).
  const char* Started;
  // The message, with {} for the game's full path.
  const char* Message;
};

const TGameStartCase GameStartCases[] = {
    {"ScriptStartsDirectly", TGame::Script, true, true,
     "game\n{game}\n-config\nZORX_Czech.SkuDef\n", ""},
    {"WindowsProgramThroughWine", TGame::WindowsProgram, false, true,
     "wine\n{game}\n./ZORX.exe\n-config\nZORX_Czech.SkuDef\n", ""},
    {"ExecutableWindowsProgramThroughWine", TGame::WindowsProgram, true, true,
     "wine\n{game}\n./ZORX.exe\n-config\nZORX_Czech.SkuDef\n", ""},
    {"WindowsProgramOnPathThroughWine", TGame::OnPathOnly, false, true,
     "wine\n{game}\n{bin}/ZORX.exe\n-config\nZORX_Czech.SkuDef\n", ""},
    {"WindowsProgramWithoutWine", TGame::WindowsProgram, false, false, "",
     "Cannot start \"{}\". It is a Windows program, and Wine cannot be started: No such file or "
     "directory.\n"},
    {"NotAProgram", TGame::NotAProgram, true, true, "",
     "Cannot start \"{}\". Exec format error.\n"},
    {"NotExecutable", TGame::NotAProgram, false, true, "",
     "Cannot start \"{}\". Permission denied.\n"},
    {"GameMissing", TGame::Missing, false, true, "",
     "Cannot start \"ZORX.exe\". Not found in the current folder or on PATH.\n"},
};

void PrintTo(const TGameStartCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

std::string Replace(std::string AText, const std::string& AWhat, const std::string& AWith) {
  for (std::size_t at = AText.find(AWhat); at != std::string::npos;
       at = AText.find(AWhat, at + AWith.size()))
    AText.replace(at, AWhat.size(), AWith);
  return AText;
}

std::string ReadText(const fs::path& APath) {
  std::ifstream file(APath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

class GameStart : public testing::TestWithParam<TGameStartCase> {};

TEST_P(GameStart, StartsTheGameOrSaysWhyNot) {
  const TGameStartCase& c = GetParam();
  TGameFolder folder(u"Hry/\u010Cesk\u00E1 verze");
  folder.WriteArchive(ArchiveContent(5000));
  const fs::path bin = folder.Root() / "bin";
  const fs::path record = folder.Root() / "outside" / "started";
  // Each stand-in writes who it is, its current folder and its arguments, one a line.
  const auto writeRecorder = [&](const fs::path& APath, const std::string& AWho) {
    const std::string script = "#!/bin/sh\nprintf '%s\\n' '" + AWho + "' \"$(pwd)\" \"$@\" > \"" +
                               ToUtf8(record.u16string()) + "\"\n";
    folder.WriteFile(APath, TBytes(script.begin(), script.end()));
  };
  const TBytes windowsProgram{'M', 'Z', 0x90, 0, 3, 0, 0, 0, 4, 0};
  const fs::path game = (c.Game == TGame::OnPathOnly ? bin : folder.Game()) / "ZORX.exe";
  fs::create_directories(bin);
  switch (c.Game) {
  case TGame::Script:
    writeRecorder(game, "game");
    break;
  case TGame::WindowsProgram:
  case TGame::OnPathOnly:
    folder.WriteFile(game, windowsProgram);
    break;
  case TGame::NotAProgram:
    folder.WriteFile(game, {'Z', 'O', 'R', 'X', '\n'});
    break;
  case TGame::Missing:
    break;
  }
  if (c.Executable) fs::permissions(game, fs::perms::owner_exec, fs::perm_options::add);
  if (c.Wine) {
    writeRecorder(bin / "wine", "wine");
    fs::permissions(bin / "wine", fs::perms::owner_exec, fs::perm_options::add);
  }
  const TScopedPath path(bin.string());
  const String matching = TIdHashMessageDigest5().HashBytesAsHex(ArchiveContent(5000));
  PosixLauncherPlatform platform;

  testing::internal::CaptureStderr();
  const int exitCode = RunWithFailureReport([&] { return RunLaunchSequence(platform, matching); });
  const std::string output = testing::internal::GetCapturedStderr();
  // Whatever was started is a child of this process: done once every child has ended.
  while (::wait(nullptr) > 0) {
  }

  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(output, Replace(c.Message, "{}", ToUtf8(game.u16string())));
  if (*c.Started == 0) {
    EXPECT_FALSE(fs::exists(record));
  } else {
    const std::string started = Replace(c.Started, "{bin}", bin.string());
    EXPECT_EQ(ReadText(record), Replace(started, "{game}", ToUtf8(folder.Game().u16string())));
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, GameStart, testing::ValuesIn(GameStartCases),
                         [](const testing::TestParamInfo<TGameStartCase>& AInfo) {
                           return AInfo.param.Name;
                         });

} // namespace
