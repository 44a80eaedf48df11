#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "Exceptions.h"
#include "FileReader.h"
#include "ReadWaiting-posix.h"
#include "SystemError.h"

namespace {

std::int64_t Nanoseconds(const timespec& ATime) {
  return std::int64_t(ATime.tv_sec) * 1000000000 + ATime.tv_nsec;
}

} // namespace

TFileReader::TFileReader(std::intptr_t AHandle, String AWhat)
    : FHandle(AHandle), FWhat(std::move(AWhat)) {
  struct stat status {};
  if (::fstat(int(FHandle), &status) != 0) {
    FOpenedError = errno;
  } else {
    FOpenedSize = std::int64_t(status.st_size);
    FOpenedModified = Nanoseconds(status.st_mtim);
    FOpenedStatusChanged = Nanoseconds(status.st_ctim);
  }
  const off_t position = ::lseek(int(FHandle), 0, SEEK_CUR);
  FPosition = position < 0 ? 0 : std::int64_t(position);
}

void TFileReader::RequireUnchanged() const {
  struct stat status {};
  const int error = FOpenedError != 0 ? FOpenedError : ::fstat(int(FHandle), &status) ? errno : 0;
  if (error != 0) throw EReadError(u"Cannot read " + FWhat + u". " + SysErrorMessage(error));
  if (std::int64_t(status.st_size) != FOpenedSize ||
      Nanoseconds(status.st_mtim) != FOpenedModified ||
      Nanoseconds(status.st_ctim) != FOpenedStatusChanged) {
    throw EReadError(u"Cannot read " + FWhat + u". It changed while being read");
  }
}

std::int64_t TFileReader::Read(void* ABuffer, std::int64_t ACount) {
  if (ACount <= 0) return 0;
  const auto count = std::size_t(std::min<std::int64_t>(ACount, 1 << 30));
  const ssize_t delivered = ReadWaiting(int(FHandle), ABuffer, count);
  const int error = delivered < 0 ? errno : 0;
  if (delivered > 0) FPosition += delivered;
  if (FPosition >= FOpenedSize || (FSizeGiven >= 0 && FPosition >= FSizeGiven) ||
      std::size_t(std::max<ssize_t>(delivered, 0)) < count) {
    RequireUnchanged();
  }
  // Kept only once the file is known unchanged: a change is the reason then.
  FLastReadError = error;
  return delivered < 0 ? 0 : delivered;
}

std::int64_t TFileReader::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  const int whence = AOrigin == TSeekOrigin::soBeginning ? SEEK_SET
                     : AOrigin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                         : SEEK_END;
  const off_t position = ::lseek(int(FHandle), off_t(AOffset), whence);
  if (position < 0) return -1;
  FPosition = std::int64_t(position);
  return FPosition;
}

std::int64_t TFileReader::Size() {
  struct stat status {};
  if (::fstat(int(FHandle), &status) != 0) return -1;
  FSizeGiven = std::int64_t(status.st_size);
  return FSizeGiven;
}
