// Reads top-level windows of other processes, as a user sees them, and prints them as JSON.
//   winspy list                    every top-level window
//   winspy find CAPTION TIMEOUT_MS [DPI]
//                                  a shown window with exactly this caption, in detail; its
//                                  texts measured in the message font at DPI (its own DPI when
//                                  not given: Wine keeps one DPI for all, whatever the window
//                                  was told by WM_DPICHANGED)
//   winspy errortext CODE          the system's text for an error code, as reports quote it
//   winspy foreground              the window in the foreground, or null
//   winspy activate CAPTION        brings a shown window with exactly this caption to the
//                                  foreground, as a click on it would; prints the foreground
//   winspy start FOLDER PROGRAM    runs PROGRAM with FOLDER, as written, as its current folder
//                                  and waits for it: its exit code and how long it ran
//   winspy answers CAPTION DURATION_MS INTERVAL_MS
//                                  whether that window answers, looked at every INTERVAL_MS for
//                                  DURATION_MS (or until it is gone): Windows' own judgement
//                                  (IsHungAppWindow, hung after 5 s without a look at its
//                                  messages) and a WM_NULL sent to it, answered within 1 s or not
//   winspy hides CAPTION TIMEOUT_MS
//                                  prints "watching" once it watches that shown window, then how
//                                  many ms later it was hidden or gone (null: not within
//                                  TIMEOUT_MS)
// Sizes and places are in pixels of the screen, whatever its scale.
#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "JsonText-win32.h"

namespace {
std::wstring Text(HWND AWindow) {
  std::wstring text(std::size_t(GetWindowTextLengthW(AWindow)) + 1, L'\0');
  text.resize(std::size_t(GetWindowTextW(AWindow, text.data(), int(text.size()))));
  return text;
}

std::wstring ClassOf(HWND AWindow) {
  wchar_t name[256] = {};
  GetClassNameW(AWindow, name, 256);
  return name;
}

std::string Number(std::uint64_t AValue) { return std::to_string(AValue); }
std::string Handle(HWND AWindow) { return Number(reinterpret_cast<std::uintptr_t>(AWindow)); }
std::string Flag(bool AValue) { return AValue ? "true" : "false"; }

std::string Rect(HWND AWindow) {
  RECT r{};
  GetWindowRect(AWindow, &r);
  return Concat("[", std::to_string(r.left), ",", std::to_string(r.top), ",",
                std::to_string(r.right), ",", std::to_string(r.bottom), "]");
}

std::string ClientSize(HWND AWindow) {
  RECT r{};
  GetClientRect(AWindow, &r);
  return Concat("[", std::to_string(r.right), ",", std::to_string(r.bottom), "]");
}

// What identifies a window and its maker; enough to tell ours from Wine's own.
std::string Summary(HWND AWindow) {
  DWORD pid = 0;
  GetWindowThreadProcessId(AWindow, &pid);
  return Concat("{\"hwnd\":", Handle(AWindow), ",\"pid\":", Number(pid),
                ",\"class\":", JsonString(ClassOf(AWindow)),
                ",\"caption\":", JsonString(Text(AWindow)),
                ",\"visible\":", Flag(IsWindowVisible(AWindow)),
                ",\"style\":", Number(DWORD(GetWindowLongW(AWindow, GWL_STYLE))),
                ",\"exStyle\":", Number(DWORD(GetWindowLongW(AWindow, GWL_EXSTYLE))),
                ",\"rect\":", Rect(AWindow), ",\"client\":", ClientSize(AWindow), "}");
}

// A named callback, not a lambda: 32-bit enumeration callbacks must be stdcall.
BOOL CALLBACK Collect(HWND AWindow, LPARAM AList) {
  reinterpret_cast<std::vector<HWND>*>(AList)->push_back(AWindow);
  return TRUE;
}

// A message answered by another process's window, or 0 when it does not answer in time.
LRESULT Ask(HWND AWindow, UINT AMessage, WPARAM AWParam = 0) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(AWindow, AMessage, AWParam, 0, SMTO_ABORTIFHUNG, 2000, &result);
  return LRESULT(result);
}

// A progress bar's position and range, [position, low, high]; null for other controls.
std::string Progress(HWND AControl, const std::wstring& AKind) {
  if (CompareStringOrdinal(AKind.c_str(), -1, PROGRESS_CLASSW, -1, TRUE) != CSTR_EQUAL) {
    return "null";
  }
  return Concat("[", std::to_string(Ask(AControl, PBM_GETPOS)), ",",
                std::to_string(Ask(AControl, PBM_GETRANGE, TRUE)), ",",
                std::to_string(Ask(AControl, PBM_GETRANGE, FALSE)), "]");
}

// The message boxes' font at ADpi as the system gives it, from Windows 10 1607 on.
bool MessageFontAt(UINT ADpi, LOGFONTW& AFont) {
  using TForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  const auto forDpi = reinterpret_cast<TForDpi>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!forDpi || !forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, ADpi)) return false;
  AFont = metrics.lfMessageFont;
  return true;
}

// A control's text measured in the message font at ADpi, [width, height]; null without one.
// Another process's font cannot be had (Wine answers WM_GETFONT from another process with
// none), so the font is the one the window should show at its DPI.
std::string Extent(const std::wstring& AText, UINT ADpi) {
  LOGFONTW logical{};
  if (!ADpi || !MessageFontAt(ADpi, logical)) return "null";
  const HFONT font = CreateFontIndirectW(&logical);
  const HDC context = GetDC(nullptr);
  const HGDIOBJ previous = SelectObject(context, font);
  SIZE extent{};
  GetTextExtentPoint32W(context, AText.c_str(), int(AText.size()), &extent);
  SelectObject(context, previous);
  ReleaseDC(nullptr, context);
  DeleteObject(font);
  return Concat("[", std::to_string(extent.cx), ",", std::to_string(extent.cy), "]");
}

std::string Controls(HWND AWindow, HWND AFocus, UINT ADpi) {
  std::vector<HWND> children;
  EnumChildWindows(AWindow, Collect, reinterpret_cast<LPARAM>(&children));
  std::string result = "[";
  for (const HWND child : children) {
    const auto style = DWORD(GetWindowLongW(child, GWL_STYLE));
    const std::wstring kind = ClassOf(child);
    const bool button = CompareStringOrdinal(kind.c_str(), -1, L"Button", -1, TRUE) == CSTR_EQUAL;
    const bool icon = CompareStringOrdinal(kind.c_str(), -1, L"Static", -1, TRUE) == CSTR_EQUAL &&
                      (style & SS_TYPEMASK) == SS_ICON;
    if (result.size() > 1) result += ",";
    result += Concat(
        "{\"hwnd\":", Handle(child), ",\"id\":", Number(DWORD(GetDlgCtrlID(child))),
        ",\"class\":", JsonString(kind), ",\"text\":", JsonString(Text(child)),
        ",\"style\":", Number(style), ",\"visible\":", Flag(IsWindowVisible(child)),
        ",\"defaultButton\":", Flag(button && (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON),
        ",\"icon\":", Flag(icon),
        ",\"iconImage\":", Flag(icon && SendMessageW(child, STM_GETICON, 0, 0) != 0),
        ",\"focused\":", Flag(child == AFocus), ",\"rect\":", Rect(child),
        ",\"progress\":", Progress(child, kind), ",\"extent\":", Extent(Text(child), ADpi), "}");
  }
  result += "]";
  return result;
}

std::string MessageFont(UINT ADpi) {
  LOGFONTW font{};
  if (!ADpi || !MessageFontAt(ADpi, font)) return "null";
  return Concat("{\"lfHeight\":", std::to_string(font.lfHeight),
                ",\"face\":", JsonString(font.lfFaceName), "}");
}

UINT DpiOf(HWND AWindow) {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  const auto get = reinterpret_cast<TGetDpiForWindow>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  return get ? get(AWindow) : 0;
}

// ADpi: the DPI whose message font to report and measure the texts in, the window's own when 0.
std::string Details(HWND AWindow, UINT ADpi = 0) {
  const UINT dpi = ADpi ? ADpi : DpiOf(AWindow);
  const DWORD thread = GetWindowThreadProcessId(AWindow, nullptr);
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  const HWND focus = GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;

  DWORD_PTR defId = 0;
  SendMessageTimeoutW(AWindow, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 2000, &defId);
  const HWND owner = GetWindow(AWindow, GW_OWNER);

  std::string result = Summary(AWindow);
  result.pop_back();
  return Concat(result, ",\"owner\":", owner ? Summary(owner) : "null",
                ",\"defId\":", Number(HIWORD(defId) == DC_HASDEFID ? LOWORD(defId) : 0),
                ",\"focusId\":", Number(focus ? DWORD(GetDlgCtrlID(focus)) : 0),

                ",\"controls\":", Controls(AWindow, focus, dpi),
                ",\"dpi\":", Number(DpiOf(AWindow)), ",\"messageFont\":", MessageFont(dpi), "}");
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> windows;
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

int List() {
  std::string result = "[";
  for (const HWND window : TopLevelWindows()) {
    if (result.size() > 1) result += ",";
    result += Summary(window);
  }
  std::printf("%s]\n", result.c_str());
  return 0;
}

int Find(const std::wstring& ACaption, DWORD ATimeout, UINT ADpi) {
  const ULONGLONG deadline = GetTickCount64() + ATimeout;
  do {
    for (const HWND window : TopLevelWindows()) {
      if (IsWindowVisible(window) && Text(window) == ACaption) {
        std::printf("%s\n", Details(window, ADpi).c_str());
        return 0;
      }
    }
    Sleep(50);
  } while (GetTickCount64() < deadline);
  std::fprintf(stderr, "winspy: no shown window with that caption; top-level windows now:\n");
  std::fflush(stderr);
  List();
  return 3;
}

HWND FindShown(const std::wstring& ACaption) {
  for (const HWND window : TopLevelWindows())
    if (IsWindowVisible(window) && Text(window) == ACaption) return window;
  return nullptr;
}

std::string Foreground() {
  const HWND window = GetForegroundWindow();
  return window ? Summary(window) : "null";
}

int Activate(const std::wstring& ACaption) {
  const HWND window = FindShown(ACaption);
  if (!window) return 3;
  SetForegroundWindow(window);
  // The activation reaches the other process's thread in its own time.
  const ULONGLONG deadline = GetTickCount64() + 5000;
  while (GetForegroundWindow() != window && GetTickCount64() < deadline)
    Sleep(50);
  std::printf("%s\n", Foreground().c_str());
  return 0;
}

int Start(const std::wstring& AFolder, const std::wstring& AProgram) {
  std::wstring commandLine = L"\"" + AProgram + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const ULONGLONG started = GetTickCount64();
  if (!CreateProcessW(AProgram.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      AFolder.c_str(), &startup, &process)) {
    return 3;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("{\"exitCode\":%lu,\"seconds\":%.2f}\n", static_cast<unsigned long>(code),
              double(GetTickCount64() - started) / 1000);
  return 0;
}

int Answers(const std::wstring& ACaption, DWORD ADuration, DWORD AInterval) {
  const HWND window = FindShown(ACaption);
  if (!window) return 3;
  const ULONGLONG start = GetTickCount64();
  std::string samples = "[";
  while (IsWindow(window) && GetTickCount64() - start <= ADuration) {
    const ULONGLONG asked = GetTickCount64();
    const bool hung = IsHungAppWindow(window) != FALSE;
    DWORD_PTR result = 0;
    const bool answered =
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result) != 0;
    const ULONGLONG answeredAt = GetTickCount64();
    if (samples.size() > 1) samples += ",";
    samples +=
        Concat("{\"at\":", Number(asked - start), ",\"hung\":", Flag(hung),
               ",\"answered\":", Flag(answered), ",\"ms\":", Number(answeredAt - asked), "}");
    const ULONGLONG next = asked + AInterval;
    if (GetTickCount64() < next) Sleep(DWORD(next - GetTickCount64()));
  }
  std::printf("%s]\n", samples.c_str());
  return 0;
}

int Hides(const std::wstring& ACaption, DWORD ATimeout) {
  const HWND window = FindShown(ACaption);
  if (!window) return 3;
  LARGE_INTEGER frequency{};
  LARGE_INTEGER start{};
  LARGE_INTEGER now{};
  QueryPerformanceFrequency(&frequency);
  std::printf("watching\n");
  std::fflush(stdout);
  QueryPerformanceCounter(&start);
  // Looked at every millisecond or so: the window's own reaction is measured, not the loop's.
  for (;;) {
    const bool shown = IsWindow(window) && IsWindowVisible(window);
    QueryPerformanceCounter(&now);
    const double ms = double(now.QuadPart - start.QuadPart) * 1000 / double(frequency.QuadPart);
    if (!shown) {
      std::printf("{\"ms\":%.1f}\n", ms);
      return 0;
    }
    if (ms > ATimeout) {
      std::printf("{\"ms\":null}\n");
      return 0;
    }
    Sleep(1);
  }
}

int ErrorText(DWORD ACode) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, ACode, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0) return 1;
  std::printf("%s\n", JsonString(std::wstring_view(text, length)).c_str());
  LocalFree(text);
  return 0;
}
} // namespace

int wmain(int AArgumentCount, wchar_t** AArguments) {
  // Rectangles in the screen's pixels, as the display and the driver's clicks have them.
  SetProcessDPIAware();
  const std::wstring command = AArgumentCount > 1 ? AArguments[1] : L"";
  if (command == L"list" && AArgumentCount == 2) return List();
  if (command == L"find" && (AArgumentCount == 4 || AArgumentCount == 5)) {
    return Find(AArguments[2], DWORD(std::wcstoul(AArguments[3], nullptr, 10)),
                AArgumentCount == 5 ? UINT(std::wcstoul(AArguments[4], nullptr, 10)) : 0);
  }
  if (command == L"errortext" && AArgumentCount == 3) {
    return ErrorText(DWORD(std::wcstoul(AArguments[2], nullptr, 10)));
  }
  if (command == L"foreground" && AArgumentCount == 2) {
    std::printf("%s\n", Foreground().c_str());
    return 0;
  }
  if (command == L"activate" && AArgumentCount == 3) return Activate(AArguments[2]);
  if (command == L"start" && AArgumentCount == 4) return Start(AArguments[2], AArguments[3]);
  if (command == L"answers" && AArgumentCount == 5) {
    return Answers(AArguments[2], DWORD(std::wcstoul(AArguments[3], nullptr, 10)),
                   DWORD(std::wcstoul(AArguments[4], nullptr, 10)));
  }
  if (command == L"hides" && AArgumentCount == 4) {
    return Hides(AArguments[2], DWORD(std::wcstoul(AArguments[3], nullptr, 10)));
  }
  std::fprintf(stderr, "usage: winspy list | find CAPTION TIMEOUT_MS [DPI] | errortext CODE | "
                       "foreground | activate CAPTION | start FOLDER PROGRAM | "
                       "answers CAPTION DURATION_MS INTERVAL_MS | hides CAPTION TIMEOUT_MS\n");
  return 2;
}
