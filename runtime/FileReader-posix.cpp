#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "Exceptions.h"
#include "FileReader.h"
#include "ReadLease-posix.h"
#include "ReadWaiting-posix.h"
#include "SystemError.h"

TFileReader::TFileReader(std::intptr_t AHandle, String AWhat)
    : FHandle(AHandle), FWhat(std::move(AWhat)) {
  const int leaseError = TakeReadLease(int(FHandle));
  // Open for writing elsewhere: refused, as Windows refuses an open that would share the file
  // with a writer.
  if (leaseError == EAGAIN) {
    throw EFOpenError(u"Cannot open " + FWhat + u". " + SysErrorMessage(leaseError));
  }
  if (leaseError == 0) {
    FLease = TLease::Held;
    return;
  }
  struct stat status {};
  if (::fstat(int(FHandle), &status) != 0) {
    FOpenedError = errno;
  } else {
    FOpenedSize = std::int64_t(status.st_size);
    FOpenedModified = {status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
    FOpenedStatusChanged = {status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
  }
  const off_t position = ::lseek(int(FHandle), 0, SEEK_CUR);
  FPosition = position < 0 ? 0 : std::int64_t(position);
}

TFileReader::~TFileReader() {
  if (FLease == TLease::Held) LetGoOfReadLease(int(FHandle));
}

void TFileReader::RequireUnchanged() {
  if (FLease == TLease::Held) {
    if (ReadLeaseHeld(int(FHandle))) return;
    // The writer waits for it: let go at once.
    LetGoOfReadLease(int(FHandle));
    FLease = TLease::Broken;
  }
  if (FLease == TLease::None) {
    struct stat status {};
    const int error = FOpenedError != 0 ? FOpenedError : ::fstat(int(FHandle), &status) ? errno : 0;
    if (error != 0) throw EReadError(u"Cannot read " + FWhat + u". " + SysErrorMessage(error));
    // Times as they are kept, in seconds and nanoseconds: one count of nanoseconds overflows
    // after the year 2262.
    if (std::int64_t(status.st_size) == FOpenedSize &&
        TFileTime{status.st_mtim.tv_sec, status.st_mtim.tv_nsec} == FOpenedModified &&
        TFileTime{status.st_ctim.tv_sec, status.st_ctim.tv_nsec} == FOpenedStatusChanged) {
      return;
    }
  }
  throw EReadError(u"Cannot read " + FWhat + u". It changed while being read");
}

std::int64_t TFileReader::Read(void* ABuffer, std::int64_t ACount) {
  if (ACount <= 0) return 0;
  const auto count = std::size_t(std::min<std::int64_t>(ACount, 1 << 30));
  const ssize_t delivered = ReadWaiting(int(FHandle), ABuffer, count);
  const int error = delivered < 0 ? errno : 0;
  if (delivered > 0) FPosition += delivered;
  if (FLease != TLease::None || FPosition >= FOpenedSize ||
      (FSizeGiven >= 0 && FPosition >= FSizeGiven) ||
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
