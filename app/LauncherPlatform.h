// Everything the launch sequence asks of the operating system, and nothing more.
#pragma once

#include <memory>

#include "Stream.h"
#include "Text.h"

enum class TQuestionAnswer { Yes, No, NotShown };

// The shell's show state for the started program (SW_SHOWNORMAL).
constexpr int ShowNormal = 1;

class LauncherPlatform {
public:
  virtual ~LauncherPlatform() = default;

  // True only for an existing entry that is not a folder.
  virtual bool FileExists(const String& AFileName) = 0;
  // A read-only stream that shuts out writers; raises EFOpenError.
  virtual std::unique_ptr<TStream> OpenFile(const String& AFileName) = 0;
  // A yes/no question with No preselected.
  virtual TQuestionAnswer Ask(const String& ACaption, const String& AText) = 0;
  // Asks the shell to start AFile; the outcome is not reported.
  virtual void ShellRequest(const String& AVerb, const String& AFile, const String& AParameters,
                            int AShowCmd) = 0;
};
