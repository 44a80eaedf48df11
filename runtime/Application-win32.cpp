#include "Application-win32.h"

#include <string>

#include "FailureReport.h"

namespace {
constexpr wchar_t WindowClassName[] = L"TApplication";
// Shared by every program that registers it, so a second launcher can ask the first.
constexpr wchar_t BringForwardName[] = L"ZORX_Czech.BringForward";
// Long enough for a busy or emulated launcher to answer between two reads.
constexpr UINT BringForwardTimeoutMs = 5000;

UINT BringForwardMessage() {
  static const UINT message = RegisterWindowMessageW(BringForwardName);
  return message;
}

// The one shown window of AProcess highest on the screen (the application window is never shown).
struct TWindowSearch {
  DWORD Process;
  const wchar_t* ClassName = nullptr;
  HWND Found = nullptr;
};

// A named callback, not a lambda: 32-bit enumeration callbacks must be stdcall.
BOOL CALLBACK FindWindowOf(HWND AWindow, LPARAM ASearch) {
  auto& search = *reinterpret_cast<TWindowSearch*>(ASearch);
  DWORD process = 0;
  GetWindowThreadProcessId(AWindow, &process);
  if (process != search.Process) return TRUE;
  if (search.ClassName) {
    wchar_t name[64] = {};
    GetClassNameW(AWindow, name, 64);
    if (lstrcmpW(name, search.ClassName) != 0) return TRUE;
  } else if (!IsWindowVisible(AWindow)) {
    return TRUE;
  }
  // Top-level windows come from the top of the screen down.
  search.Found = AWindow;
  return FALSE;
}

bool UnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// As a click on it would: restored, on top of the others, active, the keyboard at its control.
void BringToFront(HWND AWindow) {
  if (IsIconic(AWindow)) ShowWindow(AWindow, SW_RESTORE);
  // Wine (8.0) only marks a window the foreground: on an X desktop the window manager gives the
  // keyboard focus, and gives it to a window as it is mapped. Shown again, it takes it; hidden
  // without passing the activation on, so that no other window comes up meanwhile.
  if (UnderWine()) {
    SetWindowPos(AWindow, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(AWindow, SW_SHOW);
  }
  SetForegroundWindow(AWindow);
  SetWindowPos(AWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetActiveWindow(AWindow);
}
} // namespace

TApplication::TApplication(HINSTANCE AInstance) : FInstance(AInstance) {
  BringForwardMessage();
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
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

bool TApplication::BringForward(DWORD AProcess) {
  TWindowSearch search{AProcess, WindowClassName};
  EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&search));
  if (!search.Found) return false;
  DWORD_PTR answered = 0;
  return SendMessageTimeoutW(search.Found, BringForwardMessage(), 0, 0, SMTO_ABORTIFHUNG,
                             BringForwardTimeoutMs, &answered) != 0;
}

LRESULT CALLBACK TApplication::WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam,
                                          LPARAM ALParam) {
  // Answered by every loop of this thread: the progress window's and the question's.
  if (AMessage == BringForwardMessage() && AMessage != 0) {
    TWindowSearch search{GetCurrentProcessId()};
    EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&search));
    if (search.Found) BringToFront(search.Found);
    return TRUE;
  }
  return DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
}
