// The launcher's entry on Linux.
#include <cstdio>
#include <cstdlib>

#include "ExpectedDataDigest.h"
#include "FailureReport.h"
#include "FolderLock.h"
#include "LaunchSequence.h"
#include "LauncherPlatform-posix.h"
#include "WaitedCall.h"

int main() {
  // Held until the launcher ends or its check is cancelled: a second start in the same folder
  // says so and ends.
  TFolderLock lock;
  if (lock.HeldElsewhere()) {
    lock.PointToHolder();
    return 0;
  }
  const int code = RunWithFailureReport([&lock] {
    // Its progress is timed from here, and is gone before a failure is reported. A cancel lets
    // the folder go at once, whatever still holds the process.
    PosixLauncherPlatform platform([&lock] { lock.Release(); });
    return RunLaunchSequence(platform, ExpectedDataDigest);
  });
  // A look-up or an open given up at a cancel may still return: ended without the teardown.
  if (WaitedCallLeftBehind()) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
