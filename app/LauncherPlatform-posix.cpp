#include "LauncherPlatform-posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "FileStream.h"
#include "ProgressLine-posix.h"
#include "ProgressStream.h"
#include "ReadAhead.h"
#include "SystemError.h"
#include "WaitedCall.h"

extern char** environ;

String ToPosixPath(String AFileName) {
  std::replace(AFileName.begin(), AFileName.end(), u'\\', u'/');
  return AFileName;
}

namespace {
// Absent only when nothing at all is there (no entry, no link; no "Data" folder) or a folder (or a
// link to one). Whatever else is there counts as present, even when it cannot be examined (a
// dangling link, a link loop, a folder without search permission): Windows' attribute query sees
// a link itself too, and the open then ends in the failure report naming the system's reason.
bool PathExists(const std::string& APath) {
  struct stat status {};
  if (::lstat(APath.c_str(), &status) != 0) return errno != ENOENT && errno != ENOTDIR;
  if (S_ISDIR(status.st_mode)) return false;
  if (!S_ISLNK(status.st_mode)) return true;
  return ::stat(APath.c_str(), &status) != 0 || !S_ISDIR(status.st_mode);
}
} // namespace

PosixLauncherPlatform::PosixLauncherPlatform(std::function<void()> AOnCancel)
    : FOnCancel(std::move(AOnCancel)), FProgress(std::make_unique<TProgressLine>(0)) {
  FProgress->OnCancel(FOnCancel);
}

PosixLauncherPlatform::~PosixLauncherPlatform() = default;

bool PosixLauncherPlatform::Waiting() { return !FProgress || FProgress->Waiting(0); }

void PosixLauncherPlatform::WaitingOrCancelled() {
  if (!Waiting()) throw ECheckCancelled(u"The check was cancelled");
}

// The look-up and the open may stall (a share reconnecting, a disk waking up): the thread that
// makes them owns its path, and a cancel leaves it to end on its own.
bool PosixLauncherPlatform::FileExists(const String& AFileName) {
  return CallWaited<bool>([path = ToUtf8(ToPosixPath(AFileName))] { return PathExists(path); },
                          [this] { WaitingOrCancelled(); }, TReadAheadStream::WaitSlice);
}

// A named pipe, a device or a socket at the archive's place is no folder, so it "exists"; but it
// is not a data archive. TFileStream refuses it at once, without opening it and
// without waiting for a writer, so the launch ends with the failure report naming what it is
// ("It is a named pipe, not a regular file") and exit code 1, never with a hang or a digest.
std::unique_ptr<TStream> PosixLauncherPlatform::OpenFile(const String& AFileName) {
  return CallWaited<std::unique_ptr<TStream>>(
      [path = ToPosixPath(AFileName)]() -> std::unique_ptr<TStream> {
        return std::make_unique<TFileStream>(path);
      },
      [this] { WaitingOrCancelled(); }, TReadAheadStream::WaitSlice);
}

std::unique_ptr<TCheckProgress> PosixLauncherPlatform::BeginCheck(std::int64_t ATotal) {
  if (!FProgress) {
    auto line = std::make_unique<TProgressLine>(ATotal);
    line->OnCancel(FOnCancel);
    return line;
  }
  FProgress->Begin(ATotal);
  return std::move(FProgress);
}

namespace {

struct FileCloser {
  void operator()(std::FILE* AFile) const { std::fclose(AFile); }
};

bool IsYes(std::string AAnswer) {
  AAnswer.erase(0, AAnswer.find_first_not_of(" \t"));
  AAnswer.erase(AAnswer.find_last_not_of(" \t\r\n") + 1);
  std::transform(AAnswer.begin(), AAnswer.end(), AAnswer.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return AAnswer == "a" || AAnswer == "ano" || AAnswer == "y" || AAnswer == "yes";
}

std::string Unwindows(const String& AText) {
  std::string text = ToUtf8(AText);
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// The Windows shell's search for a bare name: the current folder, then each folder of PATH. The
// shell finds a file whatever its permissions; a Windows program copied from elsewhere is often
// not marked executable, and Wine does not need it to be.
std::string FindProgram(const std::string& AName) {
  std::vector<std::string> folders{"."};
  if (const char* path = std::getenv("PATH")) {
    std::stringstream list(path);
    for (std::string folder; std::getline(list, folder, ':');)
      folders.push_back(folder.empty() ? "." : folder);
  }
  for (const std::string& folder : folders) {
    const std::string candidate = folder + "/" + AName;
    struct stat status {};
    if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return candidate;
  }
  return {};
}

// A Windows program starts with the "MZ" of its DOS header.
bool IsWindowsProgram(const std::string& AFileName) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(AFileName.c_str(), "rb"));
  char magic[2] = {};
  return file && std::fread(magic, 1, 2, file.get()) == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

struct SpawnAttributes {
  posix_spawnattr_t Value{};
  SpawnAttributes() { posix_spawnattr_init(&Value); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&Value); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// Started, not waited for, in a session of its own: a launcher that leads its terminal's session
// (a terminal opened just for it) would otherwise take the game with it, by the SIGHUP the end of
// that session sends. glibc's posix_spawn reports a failed exec of the child through its result,
// so the error number is the start's own.
int Spawn(const char* AProgram, std::vector<std::string> AArguments, bool ASearchPath) {
  std::vector<char*> argv;
  for (std::string& argument : AArguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  SpawnAttributes attributes;
  if (const int error = posix_spawnattr_setflags(&attributes.Value, POSIX_SPAWN_SETSID))
    return error;
  pid_t child = 0;
  return ASearchPath
             ? posix_spawnp(&child, AProgram, nullptr, &attributes.Value, argv.data(), environ)
             : posix_spawn(&child, AProgram, nullptr, &attributes.Value, argv.data(), environ);
}

// What the Windows shell shows in its own message box, on standard error.
void ReportStartFailure(const std::string& AFileName, const std::string& AReason) {
  const std::string text = "Cannot start \"" + AFileName + "\". " + AReason + ".\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::string Reason(int AError) { return ToUtf8(SysErrorMessage(AError)); }

std::string FullPath(std::string AFileName) {
  if (AFileName.starts_with("./")) AFileName.erase(0, 2);
  return ToUtf8(ExpandFileName(FromUtf8(AFileName)));
}

} // namespace

TQuestionAnswer PosixLauncherPlatform::Ask(const String& ACaption, const String& AText) {
  const std::unique_ptr<std::FILE, FileCloser> terminal(std::fopen("/dev/tty", "r+"));
  if (!terminal) return TQuestionAnswer::NotShown;
  std::fprintf(terminal.get(), "%s\n\n%s\n\n[a = ano / N = ne] ", Unwindows(ACaption).c_str(),
               Unwindows(AText).c_str());
  std::fflush(terminal.get());
  char line[256];
  if (std::fgets(line, sizeof line, terminal.get()) == nullptr) return TQuestionAnswer::No;
  return IsYes(line) ? TQuestionAnswer::Yes : TQuestionAnswer::No;
}

void PosixLauncherPlatform::ShellRequest(const String&, const String& AFile,
                                         const String& AParameters, int) {
  const std::string name = ToUtf8(AFile);
  const std::string program = FindProgram(name);
  if (program.empty()) {
    return ReportStartFailure(name, "Not found in the current folder or on PATH");
  }

  std::vector<std::string> arguments{program};
  std::stringstream words(ToUtf8(AParameters));
  for (std::string word; words >> word;)
    arguments.push_back(word);

  // Linux runs a Windows program directly only where binfmt_misc hands it to Wine; elsewhere
  // (not executable, or no such entry) Wine is asked to start it, as the Windows shell would.
  const int error = Spawn(program.c_str(), arguments, false);
  if (error == 0) return;
  if ((error != ENOEXEC && error != EACCES) || !IsWindowsProgram(program)) {
    return ReportStartFailure(FullPath(program), Reason(error));
  }
  arguments.insert(arguments.begin(), "wine");
  const int wineError = Spawn("wine", arguments, true);
  if (wineError != 0) {
    ReportStartFailure(FullPath(program),
                       "It is a Windows program, and Wine cannot be started: " + Reason(wineError));
  }
}
