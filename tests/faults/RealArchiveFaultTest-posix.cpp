// What only Linux can do to the archive: links that lead nowhere or to a folder, pipes, devices
// and sockets, writers that a lease shuts out or that it cannot; the real platform's own question
// failing, and its start of the game.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Exceptions.h"
#include "FailureReport.h"
#include "GameFolder.h"
#include "IdHashMessageDigest.h"
#include "LaunchSequence.h"
#include "LauncherPlatform-posix.h"
#include "Leases-posix.h"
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

// A read the system fails ends with the failure report naming the system's reason, whatever it
// is, never with a digest of what came before it: a process's memory where nothing is mapped
// gives EIO; the status of a process that has ended since its file was opened gives ESRCH.
struct TReadErrorCase {
  const char* Name;
  int Error;
};

void PrintTo(const TReadErrorCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

const TReadErrorCase ReadErrorCases[] = {{"UnmappedMemory", EIO}, {"EndedProcess", ESRCH}};

class ArchiveReadError : public testing::TestWithParam<TReadErrorCase> {};

TEST_P(ArchiveReadError, ReportsTheSystemsReason) {
  TGameFolder folder;
  fs::create_directories(folder.Game() / "Data");
  PosixLauncherPlatform real;
  TRecordingPlatform platform(real);
  platform.Answer = TQuestionAnswer::Yes;
  if (GetParam().Error == EIO) {
    fs::create_symlink("/proc/self/mem", folder.Archive());
  } else {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::pause();
      ::_exit(0);
    }
    fs::create_symlink("/proc/" + std::to_string(child) + "/stat", folder.Archive());
    // Open while the process lives; it has ended before the first read.
    platform.WrapStream = [child](std::unique_ptr<TStream> AStream) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      return AStream;
    };
  }

  testing::internal::CaptureStderr();
  const int exitCode = RunWithFailureReport([&] { return RunLaunchSequence(platform, AnyDigest); });
  const std::string report = testing::internal::GetCapturedStderr();

  EXPECT_EQ(exitCode, 1);
  EXPECT_TRUE(IsFailureReport(report, "EReadError",
                              "Stream read error. " + ToUtf8(SysErrorMessage(GetParam().Error))));
  EXPECT_TRUE(platform.Questions.empty());
  EXPECT_TRUE(platform.ShellRequests.empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, ArchiveReadError, testing::ValuesIn(ReadErrorCases),
                         [](const testing::TestParamInfo<TReadErrorCase>& AInfo) {
                           return AInfo.param.Name;
                         });

// Reads through the real file stream and, after its first read, lets the archive change as
// another program would while the launcher digests it. When a read fails, it notes whether a
// writer gets in at once, while the stream is still open.
class TChangingArchiveStream : public TStream {
public:
  TChangingArchiveStream(std::unique_ptr<TStream> AReal, std::function<void()> AChange,
                         std::function<void()> AOnFailure)
      : FReal(std::move(AReal)), FChange(std::move(AChange)), FOnFailure(std::move(AOnFailure)) {}
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    try {
      const std::int64_t delivered = FReal->Read(ABuffer, ACount);
      if (FChange) std::exchange(FChange, nullptr)();
      return delivered;
    } catch (const EReadError&) {
      FOnFailure();
      throw;
    }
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
  std::function<void()> FOnFailure;
};

// Writers and the archive. With a lease (the archive the user's own): a writer already there
// through a writable mapping is refused at the open, as Windows refuses to share the file; one
// that comes during the check breaks the lease and ends the check; a change of the archive's
// metadata alone is no change, and the game starts. Without one (a file of another owner, read
// without CAP_LEASE): a change of size fails the check as before.
enum class TWriterOutcome { Refused, Changed, Digested };

struct TArchiveWriterCase {
  const char* Name;
  bool Leased;
  bool MappedBefore;
  void (*Change)(const fs::path& AArchive);
  TWriterOutcome Outcome;
};

void PrintTo(const TArchiveWriterCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

const TArchiveWriterCase ArchiveWriterCases[] = {
    {"WritableMappingBefore", true, true, nullptr, TWriterOutcome::Refused},
    {"WriterOpensDuring", true, false,
     [](const fs::path& AArchive) { EXPECT_EQ(WriterOpens(AArchive), EWOULDBLOCK); },
     TWriterOutcome::Changed},
    {"ModeChangedDuring", true, false,
     [](const fs::path& AArchive) { fs::permissions(AArchive, fs::perms::owner_read); },
     TWriterOutcome::Digested},
    {"GrowsWithoutALease", false, false,
     [](const fs::path& AArchive) {
       std::ofstream(AArchive, std::ios::binary | std::ios::app) << "appended";
     },
     TWriterOutcome::Changed},
    {"ShrinksWithoutALease", false, false,
     [](const fs::path& AArchive) { fs::resize_file(AArchive, 1000); }, TWriterOutcome::Changed},
};

class ArchiveWriter : public testing::TestWithParam<TArchiveWriterCase> {};

TEST_P(ArchiveWriter, NeverGivesADigestOfAnArchiveBeingWritten) {
  const TArchiveWriterCase& c = GetParam();
  TGameFolder folder;
  const TBytes content = ArchiveContent(3 * 256 * 1024 + 100);
  folder.WriteArchive(content);
  const String matching = TIdHashMessageDigest5().HashBytesAsHex(content);
  const fs::path archive = folder.Archive();
  std::optional<TUnleasableFile> unleasable;
  if (!c.Leased) {
    unleasable.emplace(archive);
    if (!unleasable->Available()) GTEST_SKIP() << "only root can give a file to another owner";
  }
  std::optional<TWritableMapping> mapping;
  if (c.MappedBefore) mapping.emplace(archive);
  PosixLauncherPlatform real;
  TRecordingPlatform platform(real);
  platform.Answer = TQuestionAnswer::Yes;
  int writerAtTheFailure = -1;
  platform.WrapStream = [&](std::unique_ptr<TStream> AStream) -> std::unique_ptr<TStream> {
    return std::make_unique<TChangingArchiveStream>(
        std::move(AStream),
        [&] {
          if (c.Change) c.Change(archive);
        },
        [&] { writerAtTheFailure = WriterOpens(archive); });
  };

  testing::internal::CaptureStderr();
  const int exitCode = RunWithFailureReport([&] { return RunLaunchSequence(platform, matching); });
  const std::string report = testing::internal::GetCapturedStderr();

  const std::string path = ToUtf8(archive.u16string());
  switch (c.Outcome) {
  case TWriterOutcome::Refused:
    EXPECT_TRUE(
        IsFailureReport(report, "EFOpenError",
                        "Cannot open file \"" + path + "\". " + ToUtf8(SysErrorMessage(EAGAIN))));
    break;
  case TWriterOutcome::Changed:
    EXPECT_TRUE(IsFailureReport(report, "EReadError",
                                "Cannot read file \"" + path + "\". It changed while being read"));
    // Let go at the failure, not at the close: the writer waits no longer than that.
    if (c.Leased) {
      EXPECT_EQ(writerAtTheFailure, 0);
    }
    break;
  case TWriterOutcome::Digested:
    EXPECT_EQ(report, "");
    break;
  }
  const bool digested = c.Outcome == TWriterOutcome::Digested;
  EXPECT_EQ(exitCode, digested ? 0 : 1);
  EXPECT_TRUE(platform.Questions.empty());
  EXPECT_EQ(platform.ShellRequests.size(), digested ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, ArchiveWriter, testing::ValuesIn(ArchiveWriterCases),
                         [](const testing::TestParamInfo<TArchiveWriterCase>& AInfo) {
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
