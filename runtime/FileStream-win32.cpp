#include <algorithm>
#include <windows.h>

#include "FileStream.h"
#include "SystemError.h"

namespace {
HANDLE AsHandle(std::intptr_t AHandle) { return reinterpret_cast<HANDLE>(AHandle); }

// A pipe or a device has no size and no positions, even where the system reports some (a size
// of 0 for NUL): only a file on disk is given them.
void RequireDiskFile(std::intptr_t AHandle, const String& AAction, const String& AFileName) {
  if (GetFileType(AsHandle(AHandle)) != FILE_TYPE_DISK) {
    RaiseFileStreamError(AAction, AFileName, u"It is a pipe or a device, not a file on disk");
  }
}
} // namespace

TFileStream::TFileStream(const String& AFileName) : FFileName(AFileName), FHandle(0) {
  // Read once from start to end: the hint lets the system read ahead on a cold disk.
  const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(AFileName.c_str()),
                                    GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) RaiseFileOpenError(AFileName, LastSystemError());
  FHandle = reinterpret_cast<std::intptr_t>(handle);
}

TFileStream::~TFileStream() { CloseHandle(AsHandle(FHandle)); }

std::int64_t TFileStream::Read(void* ABuffer, std::int64_t ACount) {
  if (ACount <= 0) return 0;
  DWORD delivered = 0;
  const auto count = DWORD(std::min<std::int64_t>(ACount, 1 << 30));
  if (!ReadFile(AsHandle(FHandle), ABuffer, count, &delivered, nullptr)) return 0;
  return delivered;
}

std::int64_t TFileStream::Write(const void*, std::int64_t) { return 0; }

std::int64_t TFileStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  const DWORD method = AOrigin == TSeekOrigin::soBeginning ? FILE_BEGIN
                       : AOrigin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                           : FILE_END;
  LARGE_INTEGER distance{};
  distance.QuadPart = AOffset;
  LARGE_INTEGER position{};
  RequireDiskFile(FHandle, u"seek in", FFileName);
  if (!SetFilePointerEx(AsHandle(FHandle), distance, &position, method)) {
    RaiseFileStreamError(u"seek in", FFileName, LastSystemError());
  }
  return position.QuadPart;
}

std::int64_t TFileStream::Size() {
  RequireDiskFile(FHandle, u"get the size of", FFileName);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(AsHandle(FHandle), &size)) {
    RaiseFileStreamError(u"get the size of", FFileName, LastSystemError());
  }
  return size.QuadPart;
}
