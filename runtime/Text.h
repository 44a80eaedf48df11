// Text as the launcher and the digest classes see it: UTF-16, as on Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using String = std::u16string;

// UTF-8 for the platform calls that take narrow text (POSIX paths, terminals, stdio).
std::string ToUtf8(std::u16string_view AText);
String FromUtf8(std::string_view AText);

// A count in decimal, for failure messages.
String ToText(std::int64_t AValue);

// Removes trailing spaces, control characters and dots, as system error texts need.
String TrimSystemMessage(String AText);
