#include "LaunchSequence.h"

int RunLaunchSequence(LauncherPlatform& APlatform, std::u16string_view AExpectedDataDigest) {
  const String archive(DataArchivePath);
  if (!APlatform.FileExists(archive)) return 0;

  // Exact comparison, case included: the computed text is always uppercase.
  const String digest = HashFileAsHex(APlatform, archive);
  if (digest != AExpectedDataDigest &&
      APlatform.Ask(String(MismatchCaption), String(MismatchText)) != TQuestionAnswer::Yes) {
    return 0;
  }
  APlatform.ShellRequest(String(ShellVerb), String(GameExecutable), String(GameParameters),
                         ShowNormal);
  return 0;
}
