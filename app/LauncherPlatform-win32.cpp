#include "LauncherPlatform-win32.h"

#include <shellapi.h>

#include "FileStream.h"
#include "ProgressStream.h"
#include "ProgressWindow-win32.h"
#include "QuestionOnTaskbar-win32.h"
#include "ReadAhead.h"
#include "WaitedCall.h"

namespace {
const wchar_t* Wide(const String& AText) { return reinterpret_cast<const wchar_t*>(AText.c_str()); }

// A file held open in a way that blocks the attribute query is looked up instead.
bool PathExists(const String& AFileName) {
  const DWORD attributes = GetFileAttributesW(Wide(AFileName));
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;

  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
      error == ERROR_INVALID_NAME) {
    return false;
  }
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(Wide(AFileName), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
} // namespace

Win32LauncherPlatform::Win32LauncherPlatform(HWND AOwner, std::function<void()> AOnCancel)
    : FOwner(AOwner), FOnCancel(std::move(AOnCancel)),
      FProgress(
          std::make_unique<TProgressWindow>(GetModuleHandleW(nullptr), 0, TWindowDpi(), AOwner)) {
  FProgress->OnCancel(FOnCancel);
}

Win32LauncherPlatform::~Win32LauncherPlatform() = default;

bool Win32LauncherPlatform::Waiting() { return !FProgress || FProgress->Waiting(0); }

void Win32LauncherPlatform::WaitingOrCancelled() {
  if (!Waiting()) throw ECheckCancelled(u"The check was cancelled");
}

// The look-up and the open may stall (a share reconnecting, a disk waking up): the thread that
// makes them owns its path, and a cancel leaves it to end on its own.
bool Win32LauncherPlatform::FileExists(const String& AFileName) {
  return CallWaited<bool>([path = AFileName] { return PathExists(path); },
                          [this] { WaitingOrCancelled(); }, TReadAheadStream::WaitSlice);
}

std::unique_ptr<TStream> Win32LauncherPlatform::OpenFile(const String& AFileName) {
  return CallWaited<std::unique_ptr<TStream>>(
      [path = AFileName]() -> std::unique_ptr<TStream> {
        return std::make_unique<TFileStream>(path);
      },
      [this] { WaitingOrCancelled(); }, TReadAheadStream::WaitSlice);
}

std::unique_ptr<TCheckProgress> Win32LauncherPlatform::BeginCheck(std::int64_t ATotal) {
  if (!FProgress) {
    auto window =
        std::make_unique<TProgressWindow>(GetModuleHandleW(nullptr), ATotal, TWindowDpi(), FOwner);
    window->OnCancel(FOnCancel);
    return window;
  }
  FProgress->Begin(ATotal);
  return std::move(FProgress);
}

TQuestionAnswer Win32LauncherPlatform::Ask(const String& ACaption, const String& AText) {
  const TQuestionOnTaskbar onTaskbar(GetModuleHandleW(nullptr), FOwner);
  // It asks for the foreground as it appears: the player may have gone to another window during
  // a long check, and Windows lets it come forward where the launcher still may.
  switch (MessageBoxW(FOwner, Wide(AText), Wide(ACaption),
                      MB_YESNO | MB_DEFBUTTON2 | MB_SETFOREGROUND)) {
  case IDYES:
    return TQuestionAnswer::Yes;
  case 0:
    return TQuestionAnswer::NotShown;
  default:
    return TQuestionAnswer::No;
  }
}

void Win32LauncherPlatform::ShellRequest(const String& AVerb, const String& AFile,
                                         const String& AParameters, int AShowCmd) {
  ShellExecuteW(FOwner, Wide(AVerb), Wide(AFile), Wide(AParameters), nullptr, AShowCmd);
}
