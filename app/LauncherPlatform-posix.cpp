#include "LauncherPlatform-posix.h"

#include <algorithm>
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

extern char** environ;

String ToPosixPath(String AFileName) {
  std::replace(AFileName.begin(), AFileName.end(), u'\\', u'/');
  return AFileName;
}

bool PosixLauncherPlatform::FileExists(const String& AFileName) {
  struct stat status {};
  return ::stat(ToUtf8(ToPosixPath(AFileName)).c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

// A named pipe, a device or a socket at the archive's place is no folder, so it "exists"; but it
// is not a data archive. TFileStream refuses it at once, without opening it and
// without waiting for a writer, so the launch ends with the failure report naming what it is
// ("It is a named pipe, not a regular file") and exit code 1, never with a hang or a digest.
std::unique_ptr<TStream> PosixLauncherPlatform::OpenFile(const String& AFileName) {
  return std::make_unique<TFileStream>(ToPosixPath(AFileName));
}

std::unique_ptr<TCheckProgress> PosixLauncherPlatform::BeginCheck(std::int64_t ATotal) {
  return std::make_unique<TProgressLine>(ATotal);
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

// The Windows shell's search for a bare name: the current folder, then each folder of PATH.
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
    if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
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
  const std::string program = FindProgram(ToUtf8(AFile));
  if (program.empty()) return;

  std::vector<std::string> arguments{program};
  std::stringstream words(ToUtf8(AParameters));
  for (std::string word; words >> word;)
    arguments.push_back(word);
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);

  // Started, not waited for.
  pid_t child = 0;
  posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
}
