/*
 * Supplies the failure report's platform part on Windows: the program's name and module addresses
 * from the loader, and a message box that holds the caller until it is dismissed.
 */
#include <windows.h>

#include "FailureReport.h"

String ModuleFileName() {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length;
  // A path that does not fit returns the full buffer size, so the buffer doubles (260, 520 and so
  // on) until the result is smaller. A failure returns 0, which ends the loop with an empty name.
  while ((length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()))) >= path.size()) {
    path.resize(path.size() * 2);
  }
  path.resize(length);
  const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  return {name.begin(), name.end()};
}

std::uintptr_t ModuleRelativeAddress(const void* AAddress) {
  HMODULE module = nullptr;
  // The module's reference count is left alone, so there is no handle to free afterwards.
  if (AAddress == nullptr || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                     GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                                 static_cast<LPCWSTR>(AAddress), &module)) {
    return reinterpret_cast<std::uintptr_t>(AAddress);
  }
  return reinterpret_cast<std::uintptr_t>(AAddress) - reinterpret_cast<std::uintptr_t>(module);
}

void ShowFailureReport(const String& AText) {
  MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(AText.c_str()), L"Application Error",
              MB_TASKMODAL | MB_ICONERROR | MB_OK);
}
