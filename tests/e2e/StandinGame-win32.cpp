// A stand-in for the game: writes down how it was started, then lingers like a game starting up.
// It writes only to the file named by ZORX_STANDIN_RECORD, so the game folder stays untouched.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "JsonText-win32.h"

namespace {
// One JSON line per event, appended, so a second start of the game would show up as such.
void Append(const std::wstring& ARecord, const std::string& ALine) {
  const HANDLE file = CreateFileW(ARecord.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) ExitProcess(3);
  DWORD written = 0;
  const std::string line = Concat(ALine, "\n");
  const BOOL ok = WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
  CloseHandle(file);
  if (!ok || written != line.size()) ExitProcess(3);
}

std::wstring CurrentDirectory() {
  std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(GetCurrentDirectoryW(DWORD(folder.size()), folder.data()));
  return folder;
}

std::wstring ModulePath() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
  return path;
}

std::string Arguments(const wchar_t* ACommandLine) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(ACommandLine, &count);
  std::string result = "[";
  for (int i = 1; arguments != nullptr && i < count; ++i) {
    if (i > 1) result += ",";
    result += JsonString(arguments[i]);
  }
  LocalFree(arguments);
  result += "]";
  return result;
}

// A named callback, not a lambda: 32-bit enumeration callbacks must be stdcall.
BOOL CALLBACK AddShown(HWND AWindow, LPARAM AList) {
  if (!IsWindowVisible(AWindow)) return TRUE;
  std::wstring caption(std::size_t(GetWindowTextLengthW(AWindow)) + 1, L'\0');
  caption.resize(std::size_t(GetWindowTextW(AWindow, caption.data(), int(caption.size()))));
  std::string& list = *reinterpret_cast<std::string*>(AList);
  if (list.size() > 1) list += ",";
  list += JsonString(caption);
  return TRUE;
}

// The captions of the windows on the screen as the game starts: what the launcher still showed.
std::string ShownWindows() {
  std::string list = "[";
  EnumWindows(AddShown, reinterpret_cast<LPARAM>(&list));
  return list + "]";
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::wstring record = EnvironmentVariable(L"ZORX_STANDIN_RECORD");
  if (record.empty()) return 2;

  const wchar_t* commandLine = GetCommandLineW();
  Append(record, Concat("{\"event\":\"started\",\"commandLine\":", JsonString(commandLine),
                        ",\"arguments\":", Arguments(commandLine),
                        ",\"module\":", JsonString(ModulePath()), ",\"workingFolder\":",
                        JsonString(CurrentDirectory()), ",\"shownWindows\":", ShownWindows(), "}"));

  // Still running when the launcher has ended proves the launcher did not wait for it.
  const std::wstring linger = EnvironmentVariable(L"ZORX_STANDIN_LINGER_MS");
  if (!linger.empty()) Sleep(DWORD(std::stoul(linger)));
  Append(record, "{\"event\":\"finished\"}");
  return 0;
}
