// The launcher's whole decision: check the English data archive, maybe ask, start the game.
#pragma once

#include <string_view>

#include "LauncherPlatform.h"
#include "Text.h"

inline constexpr std::u16string_view DataArchivePath = u"Data\\English.big";
inline constexpr std::u16string_view MismatchCaption = u"Nesouhlasí verze hry";
inline constexpr std::u16string_view MismatchText =
    u"Byla nalezena nekompatibilní verze hry. Doporučuje se stáhnout češtinu do vaší verze "
    u"hry.\r\n\r\nOpravdu chcete pokračovat a riskovat problémy?";
inline constexpr std::u16string_view ShellVerb = u"open";
inline constexpr std::u16string_view GameExecutable = u"ZORX.exe";
inline constexpr std::u16string_view GameParameters = u"-config ZORX_Czech.SkuDef";

inline constexpr std::u16string_view ProgressCaption = u"Kontrola verze hry";
inline constexpr std::u16string_view ProgressText = u"Probíhá kontrola verze hry…";
inline constexpr std::u16string_view CancelButton = u"Storno";

// The MD5 of a whole file as 32 uppercase hex digits; the platform shows its progress when it
// takes long, and ECheckCancelled ends it when the user cancels there.
String HashFileAsHex(LauncherPlatform& APlatform, const String& AFileName);

// Returns the exit code (0 also when the user cancelled the check); a failure to open the archive
// passes through to the caller.
int RunLaunchSequence(LauncherPlatform& APlatform, std::u16string_view AExpectedDataDigest);
