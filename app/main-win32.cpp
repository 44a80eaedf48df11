// The launcher's entry on Windows.
#include <windows.h>

#include "Application-win32.h"
#include "ExpectedDataDigest.h"
#include "FailureReport.h"
#include "LaunchSequence.h"
#include "LauncherPlatform-win32.h"

int WINAPI wWinMain(HINSTANCE AInstance, HINSTANCE, PWSTR, int) {
  const TApplication application(AInstance);
  Win32LauncherPlatform platform(application.Handle());
  return RunWithFailureReport([&] { return RunLaunchSequence(platform, ExpectedDataDigest); });
}
