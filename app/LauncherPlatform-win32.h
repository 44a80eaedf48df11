// The launcher's platform on Windows: the file system, MessageBoxW and ShellExecuteW.
#pragma once

#include <windows.h>

#include "LauncherPlatform.h"

class Win32LauncherPlatform final : public LauncherPlatform {
public:
  // AOwner owns the question and the shell request, and takes the foreground from the progress
  // window as it goes.
  explicit Win32LauncherPlatform(HWND AOwner) : FOwner(AOwner) {}

  // A window of its own, with the launcher's icon.
  std::unique_ptr<TCheckProgress> BeginCheck(std::int64_t ATotal) override;
  bool FileExists(const String& AFileName) override;
  std::unique_ptr<TStream> OpenFile(const String& AFileName) override;
  // With a taskbar button of its own, coming to the foreground as it appears.
  TQuestionAnswer Ask(const String& ACaption, const String& AText) override;
  void ShellRequest(const String& AVerb, const String& AFile, const String& AParameters,
                    int AShowCmd) override;

private:
  HWND FOwner;
};
