// Tells a shown window that it is now on a monitor of another DPI, with the rectangle the system
// suggests for it, as Windows does when the window is moved there:
//   dpimove CAPTION DPI LEFT TOP RIGHT BOTTOM
// The message is sent from inside the window's process by dpihook.dll, so this program and the
// hook must be built for the window's own architecture. Exit code 0 once the window has handled
// it; 3 no such window; 4 the hook or the section could not be made; 5 the window did not answer.
#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>

#include "DpiHook-win32.h"

namespace {
BOOL CALLBACK FindShown(HWND AWindow, LPARAM AFound) {
  auto& found = *reinterpret_cast<std::pair<const wchar_t*, HWND>*>(AFound);
  wchar_t text[256] = {};
  GetWindowTextW(AWindow, text, 256);
  if (IsWindowVisible(AWindow) && std::wcscmp(text, found.first) == 0) {
    found.second = AWindow;
    return FALSE;
  }
  return TRUE;
}

int Tell(HWND AWindow, const TDpiChange& AChange) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dll = path;
  dll.replace(dll.find_last_of(L'\\') + 1, std::wstring::npos, L"dpihook.dll");
  const HMODULE module = LoadLibraryW(dll.c_str());
  const auto hook = module ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void (*)()>(
                                 GetProcAddress(module, "DpiChangeHook")))
                           : nullptr;
  const HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            sizeof AChange, DpiChangeSectionName(AWindow).c_str());
  auto* shared =
      section
          ? static_cast<TDpiChange*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, sizeof AChange))
          : nullptr;
  const HHOOK installed = hook && shared
                              ? SetWindowsHookExW(WH_CALLWNDPROC, hook, module,
                                                  GetWindowThreadProcessId(AWindow, nullptr))
                              : nullptr;
  int result = 4;
  if (installed) {
    *shared = AChange;
    DWORD_PTR answer = 0;
    result = SendMessageTimeoutW(AWindow, RegisterWindowMessageW(DpiChangeMessageName()), 0, 0,
                                 SMTO_ABORTIFHUNG, 10000, &answer)
                 ? 0
                 : 5;
    UnhookWindowsHookEx(installed);
  } else {
    std::fprintf(stderr, "dpimove: no hook (error %lu)\n", GetLastError());
  }
  if (shared) UnmapViewOfFile(shared);
  if (section) CloseHandle(section);
  if (module) FreeLibrary(module);
  return result;
}
} // namespace

int wmain(int AArgumentCount, wchar_t** AArguments) {
  if (AArgumentCount != 7) {
    std::fprintf(stderr, "usage: dpimove CAPTION DPI LEFT TOP RIGHT BOTTOM\n");
    return 2;
  }
  // Rectangles in the screen's pixels, as the driver has them.
  SetProcessDPIAware();
  const auto number = [&](int AIndex) {
    return LONG(std::wcstol(AArguments[AIndex], nullptr, 10));
  };
  std::pair<const wchar_t*, HWND> found{AArguments[1], nullptr};
  EnumWindows(FindShown, reinterpret_cast<LPARAM>(&found));
  if (!found.second) return 3;
  return Tell(found.second, {UINT(number(2)), {number(3), number(4), number(5), number(6)}});
}
