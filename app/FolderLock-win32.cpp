#include "FolderLock.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "Application-win32.h"
#include "IdHashMessageDigest.h"

namespace {
// The session's own namespace: another user's launchers, in their own sessions, are theirs.
constexpr wchar_t NamePrefix[] = L"Local\\ZORX_Czech.";
// The section beside the lock that tells the first launcher's process to the ones that give way.
constexpr wchar_t HolderSuffix[] = L".Holder";

struct THandleCloser {
  void operator()(HANDLE AHandle) const { CloseHandle(AHandle); }
};
using THandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, THandleCloser>;

struct TViewCloser {
  void operator()(void* AView) const { UnmapViewOfFile(AView); }
};
using TView = std::unique_ptr<void, TViewCloser>;

// The current folder as the file system names it: through a handle to the folder itself, so
// that short names, links and substituted drives come to the same; the current directory as
// given where the system cannot tell.
std::wstring CurrentFolder() {
  std::wstring path;
  // No access asked: the handle only names the folder.
  const HANDLE opened = CreateFileW(L".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened != INVALID_HANDLE_VALUE) {
    const THandle folder(opened);
    path.resize(MAX_PATH);
    DWORD length = 0;
    // Too small a buffer gives the size it needs, the terminating null included.
    while ((length = GetFinalPathNameByHandleW(folder.get(), path.data(), DWORD(path.size()),
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)) >=
           path.size()) {
      path.resize(length);
    }
    path.resize(length);
  }
  if (path.empty()) {
    path.resize(GetCurrentDirectoryW(0, nullptr));
    path.resize(GetCurrentDirectoryW(DWORD(path.size()), path.data()));
  }
  return path;
}

// Upper case as the file system compares names (not the user's language), hashed to a fixed
// length: a path may be longer than an object's name can be.
std::wstring LockName(const std::wstring& AFolder) {
  std::wstring folded(AFolder.size(), L'\0');
  if (AFolder.empty() ||
      LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, AFolder.data(), int(AFolder.size()),
                   folded.data(), int(folded.size())) != int(folded.size())) {
    folded = AFolder;
  }
  TBytes bytes;
  for (const wchar_t unit : folded) {
    bytes.push_back(std::uint8_t(unit & 0xFF));
    bytes.push_back(std::uint8_t(unit >> 8));
  }
  TIdHashMessageDigest5 md5;
  const String digest = md5.HashBytesAsHex(bytes);
  return NamePrefix + std::wstring(digest.begin(), digest.end());
}

// The one shown window of AProcess highest on the screen: its progress or its question (its
// application window is never shown).
struct TWindowSearch {
  DWORD Process;
  HWND Found = nullptr;
};

// A named callback, not a lambda: 32-bit enumeration callbacks must be stdcall.
BOOL CALLBACK FindShown(HWND AWindow, LPARAM ASearch) {
  auto& search = *reinterpret_cast<TWindowSearch*>(ASearch);
  DWORD process = 0;
  GetWindowThreadProcessId(AWindow, &process);
  if (process != search.Process || !IsWindowVisible(AWindow)) return TRUE;
  // Top-level windows come from the top of the screen down.
  search.Found = AWindow;
  return FALSE;
}
} // namespace

struct TFolderLock::TState {
  std::wstring Name;
  THandle Lock;
  THandle Holder;
};

TFolderLock::TFolderLock() : FState(std::make_unique<TState>()) {
  FState->Name = LockName(CurrentFolder());
  SetLastError(ERROR_SUCCESS);
  FState->Lock.reset(CreateMutexW(nullptr, FALSE, FState->Name.c_str()));
  const DWORD error = GetLastError();
  if (!FState->Lock) {
    // There, but not ours to open: a launcher of another user (or another integrity level) in
    // this session.
    FHeldElsewhere = error == ERROR_ACCESS_DENIED;
    return;
  }
  if (error == ERROR_ALREADY_EXISTS) {
    // Let go at once: a launcher started after the holder has ended must not find it.
    FState->Lock.reset();
    FHeldElsewhere = true;
    return;
  }
  // Whose the lock is, in memory only.
  FState->Holder.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          sizeof(DWORD), (FState->Name + HolderSuffix).c_str()));
  if (!FState->Holder) return;
  const TView view(MapViewOfFile(FState->Holder.get(), FILE_MAP_WRITE, 0, 0, sizeof(DWORD)));
  if (view) *static_cast<volatile DWORD*>(view.get()) = GetCurrentProcessId();
}

TFolderLock::~TFolderLock() = default;

void TFolderLock::Release() {
  FState->Holder.reset();
  FState->Lock.reset();
}

void TFolderLock::PointToHolder() const {
  const THandle holder(
      OpenFileMappingW(FILE_MAP_READ, FALSE, (FState->Name + HolderSuffix).c_str()));
  if (!holder) return;
  const TView view(MapViewOfFile(holder.get(), FILE_MAP_READ, 0, 0, sizeof(DWORD)));
  const DWORD process = view ? *static_cast<const volatile DWORD*>(view.get()) : 0;
  if (process == 0) return;
  // Started by the player just now, this launcher may set the foreground, and lets the holder
  // do so too: a window it shows next (its question after the check) comes to the front.
  AllowSetForegroundWindow(process);
  // Brought forward by its own thread, which Windows (and Wine on an X display) lets take the
  // keyboard focus and raise it; from here it would only be marked the foreground.
  if (TApplication::BringForward(process)) return;
  TWindowSearch search{process};
  EnumWindows(FindShown, reinterpret_cast<LPARAM>(&search));
  if (!search.Found) return;
  if (IsIconic(search.Found)) ShowWindow(search.Found, SW_RESTORE);
  SetForegroundWindow(search.Found);
}
