/*
 * Reads, seeks and measures an open file through its Windows handle. The change check does nothing
 * here, so a read goes straight to ReadFile. Failures are not raised: Read returns 0 and keeps the
 * system's error code, while Seek and Size return -1.
 */
#include <algorithm>
#include <windows.h>

#include "FileReader.h"

namespace {
HANDLE AsHandle(std::intptr_t AHandle) { return reinterpret_cast<HANDLE>(AHandle); }
} // namespace

// Windows shuts writers out of a file being read, so nothing here can change it.
TFileReader::TFileReader(std::intptr_t AHandle, String AWhat, bool)
    : FHandle(AHandle), FWhat(std::move(AWhat)) {}

TFileReader::~TFileReader() = default;

void TFileReader::RequireUnchanged() {}

std::int64_t TFileReader::Read(void* ABuffer, std::int64_t ACount) {
  if (ACount <= 0) return 0;
  DWORD delivered = 0;
  // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB; a larger request is
  // delivered in part and the caller has to read on.
  const auto count = DWORD(std::min<std::int64_t>(ACount, 1 << 30));
  if (!ReadFile(AsHandle(FHandle), ABuffer, count, &delivered, nullptr)) {
    FLastReadError = int(GetLastError());
    return 0;
  }
  // Cleared on success, since the end of the file also returns 0: only this code tells the end
  // from a failed read.
  FLastReadError = 0;
  return delivered;
}

std::int64_t TFileReader::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  const DWORD method = AOrigin == TSeekOrigin::soBeginning ? FILE_BEGIN
                       : AOrigin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                           : FILE_END;
  LARGE_INTEGER distance{};
  distance.QuadPart = AOffset;
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(AsHandle(FHandle), distance, &position, method)) return -1;
  return position.QuadPart;
}

std::int64_t TFileReader::Size() {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(AsHandle(FHandle), &size)) return -1;
  return size.QuadPart;
}
