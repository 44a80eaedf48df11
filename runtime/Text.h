// Text as the launcher and the digest classes see it: UTF-16, as on Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using String = std::u16string;

// UTF-8 for the platform calls that take narrow text (POSIX paths, terminals, stdio).
std::string ToUtf8(std::u16string_view AText);
String FromUtf8(std::string_view AText);

// Bytes the system gives as a name (a POSIX path, a command-line argument) and back, exactly:
// UTF-8 as text, and each byte that is not part of valid UTF-8 as the unpaired surrogate
// U+DC80..U+DCFF of its own, which turns back into that byte. A name that is not UTF-8 (an
// ISO-8859-2 file name, say) so reaches the same file, and shows as itself where it is written.
String FromSystemBytes(std::string_view ABytes);
std::string ToSystemBytes(std::u16string_view AText);

// A count in decimal, for failure messages.
String ToText(std::int64_t AValue);

// Removes trailing spaces, control characters and dots, as system error texts need.
String TrimSystemMessage(String AText);
