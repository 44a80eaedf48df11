#include <algorithm>
#include <windows.h>

#include "FileStream.h"
#include "SystemError.h"

namespace {
HANDLE AsHandle(std::intptr_t AHandle) { return reinterpret_cast<HANDLE>(AHandle); }
} // namespace

TFileStream::TFileStream(const String& AFileName) : FFileName(AFileName), FHandle(0) {
  const HANDLE handle =
      CreateFileW(reinterpret_cast<const wchar_t*>(AFileName.c_str()), GENERIC_READ,
                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
  if (!SetFilePointerEx(AsHandle(FHandle), distance, &position, method)) return -1;
  return position.QuadPart;
}

std::int64_t TFileStream::Size() {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(AsHandle(FHandle), &size)) return 0;
  return size.QuadPart;
}
