// The launcher's entry on Linux.
#include "ExpectedDataDigest.h"
#include "FailureReport.h"
#include "FolderLock.h"
#include "LaunchSequence.h"
#include "LauncherPlatform-posix.h"

int main() {
  // Held until the launcher ends: a second start in the same folder says so and ends.
  const TFolderLock lock;
  if (lock.HeldElsewhere()) {
    lock.PointToHolder();
    return 0;
  }
  return RunWithFailureReport([] {
    // Its progress is timed from here, and is gone before a failure is reported.
    PosixLauncherPlatform platform;
    return RunLaunchSequence(platform, ExpectedDataDigest);
  });
}
