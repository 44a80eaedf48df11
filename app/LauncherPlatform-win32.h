// The launcher's platform on Windows: the file system, MessageBoxW and ShellExecuteW.
#pragma once

#include <windows.h>

#include "LauncherPlatform.h"

class Win32LauncherPlatform final : public LauncherPlatform {
public:
  // AOwner owns the question and the shell request.
  explicit Win32LauncherPlatform(HWND AOwner) : FOwner(AOwner) {}

  // A window of its own, with the launcher's icon.
  std::unique_ptr<TCheckProgress> BeginCheck(std::int64_t ATotal) override;
  bool FileExists(const String& AFileName) override;
  std::unique_ptr<TStream> OpenFile(const String& AFileName) override;
  TQuestionAnswer Ask(const String& ACaption, const String& AText) override;
  void ShellRequest(const String& AVerb, const String& AFile, const String& AParameters,
                    int AShowCmd) override;

private:
  HWND FOwner;
};
