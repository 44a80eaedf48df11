// The launcher's platform on Windows: the file system, MessageBoxW and ShellExecuteW.
#pragma once

#include <windows.h>

#include <functional>

#include "LauncherPlatform.h"

class Win32LauncherPlatform final : public LauncherPlatform {
public:
  // AOwner owns the question and the shell request, and takes the foreground from the progress
  // window as it goes.
  // Made at the launcher's start, from which its progress window is timed.
  // AOnCancel is called at the user's cancel, before the window goes.
  explicit Win32LauncherPlatform(HWND AOwner, std::function<void()> AOnCancel = {});
  ~Win32LauncherPlatform() override;

  // A window of its own, with the launcher's icon: the one shown while the archive was waited
  // for, when it was.
  std::unique_ptr<TCheckProgress> BeginCheck(std::int64_t ATotal) override;
  // Looked up and opened by a thread of their own while the window answers. Under Wine the open
  // itself is made by Wine's server, which holds every Wine program while it stalls.
  bool FileExists(const String& AFileName) override;
  std::unique_ptr<TStream> OpenFile(const String& AFileName) override;
  bool Waiting() override;
  // With a taskbar button of its own, coming to the foreground as it appears.
  TQuestionAnswer Ask(const String& ACaption, const String& AText) override;
  void ShellRequest(const String& AVerb, const String& AFile, const String& AParameters,
                    int AShowCmd) override;

private:
  HWND FOwner;
  std::function<void()> FOnCancel;
  // From the launcher's start until the check takes it over.
  std::unique_ptr<class TProgressWindow> FProgress;
  // Raises ECheckCancelled once the user has cancelled.
  void WaitingOrCancelled();
};
