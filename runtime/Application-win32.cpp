#include "Application-win32.h"

#include <string>

#include "FailureReport.h"

namespace {
constexpr wchar_t WindowClassName[] = L"TApplication";
}

TApplication::TApplication(HINSTANCE AInstance) : FInstance(AInstance) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = AInstance;
  windowClass.hIcon = LoadIconW(AInstance, L"MAINICON");
  windowClass.lpszClassName = WindowClassName;
  FClass = RegisterClassW(&windowClass);

  // The title is the program's name, as the taskbar would show it; the window is never shown.
  String title = ModuleFileName();
  title = title.substr(0, title.find_last_of(u'.'));
  FHandle = CreateWindowExW(WS_EX_TOOLWINDOW, WindowClassName,
                            reinterpret_cast<const wchar_t*>(title.c_str()),
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            0, 0, 0, 0, nullptr, nullptr, AInstance, nullptr);
}

TApplication::~TApplication() {
  if (FHandle) DestroyWindow(FHandle);
  if (FClass) UnregisterClassW(WindowClassName, FInstance);
}
