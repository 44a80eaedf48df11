// The launcher's platform on Linux: the question on the terminal, the game started by exec
// (or by Wine).
#pragma once

#include <functional>

#include "LauncherPlatform.h"

class PosixLauncherPlatform final : public LauncherPlatform {
public:
  // The launcher's start, from which its progress line is timed; Ctrl-C cancels from now on.
  // AOnCancel is called when Ctrl-C is first seen.
  explicit PosixLauncherPlatform(std::function<void()> AOnCancel = {});
  ~PosixLauncherPlatform() override;

  // Looked up and opened by a thread of their own while the line is told that time passes.
  bool FileExists(const String& AFileName) override;
  std::unique_ptr<TStream> OpenFile(const String& AFileName) override;
  bool Waiting() override;
  // A line on standard error when it is a terminal (the one shown while the archive was waited
  // for, when it was); Ctrl-C cancels.
  std::unique_ptr<TCheckProgress> BeginCheck(std::int64_t ATotal) override;
  // On the controlling terminal; without one the question is not shown.
  TQuestionAnswer Ask(const String& ACaption, const String& AText) override;
  // AFile is looked up as the Windows shell does: the current folder first, then PATH. A Windows
  // program that Linux cannot execute directly is started with "wine" from PATH. A start that
  // fails is reported on standard error, as the shell shows its own message; nothing is thrown.
  void ShellRequest(const String& AVerb, const String& AFile, const String& AParameters,
                    int AShowCmd) override;

private:
  std::function<void()> FOnCancel;
  // From the launcher's start until the check takes it over.
  std::unique_ptr<class TProgressLine> FProgress;
  // Raises ECheckCancelled once the user has cancelled.
  void WaitingOrCancelled();
};

// "Data\English.big" as a POSIX path.
String ToPosixPath(String AFileName);
