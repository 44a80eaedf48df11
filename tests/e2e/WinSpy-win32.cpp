// Reads top-level windows of other processes, as a user sees them, and prints them as JSON.
//   winspy list                    every top-level window
//   winspy find CAPTION TIMEOUT_MS a shown window with exactly this caption, in detail
//   winspy errortext CODE          the system's text for an error code, as reports quote it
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
                ",\"rect\":", Rect(AWindow), "}");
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

std::string Controls(HWND AWindow, HWND AFocus) {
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
    result +=
        Concat("{\"hwnd\":", Handle(child), ",\"id\":", Number(DWORD(GetDlgCtrlID(child))),
               ",\"class\":", JsonString(kind), ",\"text\":", JsonString(Text(child)),
               ",\"style\":", Number(style), ",\"visible\":", Flag(IsWindowVisible(child)),
               ",\"defaultButton\":", Flag(button && (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON),
               ",\"icon\":", Flag(icon),
               ",\"iconImage\":", Flag(icon && SendMessageW(child, STM_GETICON, 0, 0) != 0),
               ",\"focused\":", Flag(child == AFocus), ",\"rect\":", Rect(child),
               ",\"progress\":", Progress(child, kind), "}");
  }
  result += "]";
  return result;
}

std::string Details(HWND AWindow) {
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

                ",\"controls\":", Controls(AWindow, focus), "}");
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

int Find(const std::wstring& ACaption, DWORD ATimeout) {
  const ULONGLONG deadline = GetTickCount64() + ATimeout;
  do {
    for (const HWND window : TopLevelWindows()) {
      if (IsWindowVisible(window) && Text(window) == ACaption) {
        std::printf("%s\n", Details(window).c_str());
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
  const std::wstring command = AArgumentCount > 1 ? AArguments[1] : L"";
  if (command == L"list" && AArgumentCount == 2) return List();
  if (command == L"find" && AArgumentCount == 4) {
    return Find(AArguments[2], DWORD(std::wcstoul(AArguments[3], nullptr, 10)));
  }
  if (command == L"errortext" && AArgumentCount == 3) {
    return ErrorText(DWORD(std::wcstoul(AArguments[2], nullptr, 10)));
  }
  std::fprintf(stderr, "usage: winspy list | find CAPTION TIMEOUT_MS | errortext CODE\n");
  return 2;
}
