// Everything the launch sequence asks of the operating system, and nothing more.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "Stream.h"
#include "Text.h"

enum class TQuestionAnswer { Yes, No, NotShown };

// The shell's show state for the started program (SW_SHOWNORMAL).
constexpr int ShowNormal = 1;

// A quick check shows nothing; one still running after this long shows its progress.
inline constexpr std::chrono::milliseconds ProgressDelay{500};

// How far the archive's check has come, shown to the user once it takes long; the user may
// cancel it there. Whatever it showed is gone when it is destroyed.
class TCheckProgress {
public:
  TCheckProgress() = default;
  TCheckProgress(const TCheckProgress&) = delete;
  TCheckProgress& operator=(const TCheckProgress&) = delete;
  virtual ~TCheckProgress() = default;

  // ADone bytes of the archive are read; false once the user has cancelled the check.
  virtual bool Advance(std::int64_t ADone) = 0;
  // Time passes while a read waits, ADone bytes read so far: shown and answered as Advance does
  // unless a progress tells the two apart; false once the user has cancelled the check.
  virtual bool Waiting(std::int64_t ADone) { return Advance(ADone); }
};

class LauncherPlatform {
public:
  virtual ~LauncherPlatform() = default;

  // True only for an existing entry that is not a folder. Raises ECheckCancelled when the user
  // cancels while it waits for the system.
  virtual bool FileExists(const String& AFileName) = 0;
  // A read-only stream that shuts out writers; raises EFOpenError, and ECheckCancelled as
  // FileExists does.
  virtual std::unique_ptr<TStream> OpenFile(const String& AFileName) = 0;
  // Time passes while the launcher waits for the archive before its check has begun (its size
  // asked): the progress, of unknown length, shows from ProgressDelay after the launcher's start
  // and answers. False once the user has cancelled. A platform that shows nothing then waits.
  virtual bool Waiting() { return true; }
  // The progress of the check of ATotal bytes: whatever showed while the launcher waited for the
  // archive goes on as it; shows nothing before ProgressDelay after the launcher's start.
  virtual std::unique_ptr<TCheckProgress> BeginCheck(std::int64_t ATotal) = 0;
  // A yes/no question with No preselected.
  virtual TQuestionAnswer Ask(const String& ACaption, const String& AText) = 0;
  // Asks the shell to start AFile; the outcome is not reported.
  virtual void ShellRequest(const String& AVerb, const String& AFile, const String& AParameters,
                            int AShowCmd) = 0;
};
