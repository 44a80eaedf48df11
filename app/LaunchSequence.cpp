#include "LaunchSequence.h"

#include "ProgressStream.h"

int RunLaunchSequence(LauncherPlatform& APlatform, std::u16string_view AExpectedDataDigest) {
  const String archive(DataArchivePath);
  // Exact comparison, case included: the computed text is always uppercase.
  String digest;
  try {
    if (!APlatform.FileExists(archive)) return 0;
    digest = HashFileAsHex(APlatform, archive);
  } catch (const ECheckCancelled&) {
    // The user closed the progress: the archive is closed already (or never opened), nothing is
    // asked or started.
    return 0;
  }
  if (digest != AExpectedDataDigest &&
      APlatform.Ask(String(MismatchCaption), String(MismatchText)) != TQuestionAnswer::Yes) {
    return 0;
  }
  APlatform.ShellRequest(String(ShellVerb), String(GameExecutable), String(GameParameters),
                         ShowNormal);
  return 0;
}
