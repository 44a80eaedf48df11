// The launcher's entry on Windows.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "Application-win32.h"
#include "ExpectedDataDigest.h"
#include "FailureReport.h"
#include "FolderLock.h"
#include "LaunchSequence.h"
#include "LauncherPlatform-win32.h"
#include "WaitedCall.h"

int WINAPI wWinMain(HINSTANCE AInstance, HINSTANCE, PWSTR, int) {
  // Held until the launcher ends or its check is cancelled. A second double-click in the same
  // folder brings this launcher's window to the front instead of starting a second check and a
  // second game.
  TFolderLock lock;
  if (lock.HeldElsewhere()) {
    lock.PointToHolder();
    return 0;
  }
  const TApplication application(AInstance);
  const int code = RunWithFailureReport([&] {
    // Its progress is timed from here, and is gone before a failure is reported. A cancel lets
    // the folder go at once, whatever still holds the process.
    Win32LauncherPlatform platform(application.Handle(), [&lock] { lock.Release(); });
    return RunLaunchSequence(platform, ExpectedDataDigest);
  });
  // A look-up or an open given up at a cancel may still return: ended without the teardown.
  if (WaitedCallLeftBehind()) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
