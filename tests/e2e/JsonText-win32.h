// Wide Windows text as UTF-8 JSON, for the helpers that report to the test driver.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

// Joins pieces by appending; GCC 12 misreads "literal" + std::string temporaries (-Wrestrict).
template <typename... TParts> std::string Concat(const TParts&... AParts) {
  std::string result;
  (result.append(std::string_view(AParts)), ...);
  return result;
}

inline std::string ToUtf8(std::wstring_view AText) {
  if (AText.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, AText.data(), int(AText.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string result(std::size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, AText.data(), int(AText.size()), result.data(), length, nullptr,
                      nullptr);
  return result;
}

// A JSON string literal; control characters escaped so \r\n in a text survive the trip.
inline std::string JsonString(std::wstring_view AText) {
  std::string result = "\"";
  for (const char c : ToUtf8(AText)) {
    switch (c) {
    case '"':
      result += "\\\"";
      break;
    case '\\':
      result += "\\\\";
      break;
    default:
      if (static_cast<unsigned char>(c) < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
        result += escaped;
      } else {
        result += c;
      }
    }
  }
  result += "\"";
  return result;
}

inline std::wstring EnvironmentVariable(const wchar_t* AName) {
  const DWORD needed = GetEnvironmentVariableW(AName, nullptr, 0);
  if (needed == 0) return {};
  std::wstring value(needed, L'\0');
  value.resize(GetEnvironmentVariableW(AName, value.data(), needed));
  return value;
}
