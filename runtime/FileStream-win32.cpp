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
  FReader = std::make_unique<TFileReader>(FHandle, u"file \"" + ExpandFileName(FFileName) + u"\"");
}

TFileStream::~TFileStream() { CloseHandle(AsHandle(FHandle)); }

std::int64_t TFileStream::Read(void* ABuffer, std::int64_t ACount) {
  return FReader->Read(ABuffer, ACount);
}

std::int64_t TFileStream::Write(const void*, std::int64_t) { return 0; }

std::int64_t TFileStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  RequireDiskFile(FHandle, u"seek in", FFileName);
  const std::int64_t position = FReader->Seek(AOffset, AOrigin);
  if (position < 0) RaiseFileStreamError(u"seek in", FFileName, LastSystemError());
  return position;
}

std::int64_t TFileStream::Size() {
  RequireDiskFile(FHandle, u"get the size of", FFileName);
  const std::int64_t size = FReader->Size();
  if (size < 0) RaiseFileStreamError(u"get the size of", FFileName, LastSystemError());
  return size;
}
