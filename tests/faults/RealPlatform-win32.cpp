#include "LauncherPlatform-win32.h"
#include "RecordingPlatform.h"

// No owner: these tests never let the real platform show the question.
std::unique_ptr<LauncherPlatform> MakeRealPlatform() {
  return std::make_unique<Win32LauncherPlatform>(nullptr);
}
