/*
 * Supplies the POSIX launcher platform that the fault tests wrap for recording.
 */
#include "LauncherPlatform-posix.h"
#include "RecordingPlatform.h"

std::unique_ptr<LauncherPlatform> MakeRealPlatform() {
  return std::make_unique<PosixLauncherPlatform>();
}
