/*
 * Creates a file at its full length, sparse where the volume allows it, and writes the markers at
 * their offsets. Failures other than that of the sparse request raise EWriteError with the
 * system's message, while the handle's owner closes the file.
 */
#include <windows.h>
#include <winioctl.h>

#include <utility>

#include "Exceptions.h"
#include "SparseFile.h"
#include "SystemError.h"

namespace {

[[noreturn]] void Fail(const String& AFileName) {
  throw EWriteError(u"Cannot write file \"" + AFileName + u"\". " +
                    SysErrorMessage(LastSystemError()));
}

// wchar_t has 16 bits on Windows, like the text's own units. The pointer is valid only while AText
// lives unchanged.
const wchar_t* Wide(const String& AText) { return reinterpret_cast<const wchar_t*>(AText.c_str()); }

class THandle {
public:
  explicit THandle(HANDLE AHandle) : FHandle(AHandle) {}
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  ~THandle() {
    // Close leaves the invalid value behind, so the destructor does not close the handle again.
    if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
  }
  HANDLE Get() const { return FHandle; }
  // Closes now, so that a failing close is seen.
  bool Close() { return CloseHandle(std::exchange(FHandle, INVALID_HANDLE_VALUE)) != 0; }

private:
  HANDLE FHandle;
};

} // namespace

void WriteSparseFile(const String& AFileName, std::int64_t ASize,
                     std::span<const TFileMarker> AMarkers) {
  THandle file(CreateFileW(Wide(AFileName), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) Fail(AFileName);
  // Only saves disk space and time: where the volume cannot keep holes, the zeros are written
  // out and the file's contents are the same.
  DWORD returned = 0;
  DeviceIoControl(file.Get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);

  LARGE_INTEGER size{};
  size.QuadPart = ASize;
  // SetEndOfFile cuts or extends at the current file pointer, so the pointer must be moved first.
  if (!SetFilePointerEx(file.Get(), size, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get())) {
    Fail(AFileName);
  }
  for (const TFileMarker& marker : AMarkers) {
    // On a handle opened for synchronous use, this structure just gives the write position, split
    // into 32-bit halves: 4 GiB + 5 becomes high 1, low 5.
    OVERLAPPED at{};
    at.Offset = DWORD(std::uint64_t(marker.Offset) & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(std::uint64_t(marker.Offset) >> 32);
    DWORD written = 0;
    if (!WriteFile(file.Get(), marker.Bytes.data(), DWORD(marker.Bytes.size()), &written, &at) ||
        written != marker.Bytes.size()) {
      Fail(AFileName);
    }
  }
  if (!file.Close()) Fail(AFileName);
}

bool RemoveFile(const String& AFileName) { return DeleteFileW(Wide(AFileName)) != 0; }
