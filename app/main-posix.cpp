// The launcher's entry on Linux.
#include "ExpectedDataDigest.h"
#include "FailureReport.h"
#include "LaunchSequence.h"
#include "LauncherPlatform-posix.h"

int main() {
  PosixLauncherPlatform platform;
  return RunWithFailureReport([&] { return RunLaunchSequence(platform, ExpectedDataDigest); });
}
