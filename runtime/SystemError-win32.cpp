/*
 * Gets error codes, their texts and full paths from the Windows API, viewing UTF-16 strings as
 * wchar_t.
 */
#include <windows.h>

#include "SystemError.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t));

int LastSystemError() { return int(GetLastError()); }

String SysErrorMessage(int ACode) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, DWORD(ACode), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return {};
  String message(reinterpret_cast<const char16_t*>(text), length);
  // The system allocated this buffer, so it is freed once message holds a copy.
  LocalFree(text);
  return TrimSystemMessage(std::move(message));
}

String ExpandFileName(const String& AFileName) {
  const auto* name = reinterpret_cast<const wchar_t*>(AFileName.c_str());
  const DWORD needed = GetFullPathNameW(name, 0, nullptr, nullptr);
  if (needed == 0) return AFileName;
  String full(needed, u'\0');
  const DWORD length =
      GetFullPathNameW(name, needed, reinterpret_cast<wchar_t*>(full.data()), nullptr);
  // For a 10-character path the first call gives 11, with the terminator, and the second 10; 11 or
  // more means the path outgrew the buffer.
  if (length == 0 || length >= needed) return AFileName;
  full.resize(length);
  return full;
}
