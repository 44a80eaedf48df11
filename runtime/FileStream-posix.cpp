#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileStream.h"
#include "SystemError.h"

// Linux has no share modes: writers cannot be shut out, so the file is just opened read-only.
TFileStream::TFileStream(const String& AFileName) : FFileName(AFileName), FHandle(-1) {
  const int fd = ::open(ToUtf8(AFileName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseFileOpenError(AFileName, LastSystemError());
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    RaiseFileOpenError(AFileName, EISDIR);
  }
  FHandle = fd;
}

TFileStream::~TFileStream() { ::close(int(FHandle)); }

std::int64_t TFileStream::Read(void* ABuffer, std::int64_t ACount) {
  if (ACount <= 0) return 0;
  const auto count = std::size_t(std::min<std::int64_t>(ACount, 1 << 30));
  ssize_t delivered;
  do {
    delivered = ::read(int(FHandle), ABuffer, count);
  } while (delivered < 0 && errno == EINTR);
  return delivered < 0 ? 0 : delivered;
}

std::int64_t TFileStream::Write(const void*, std::int64_t) { return 0; }

std::int64_t TFileStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  const int whence = AOrigin == TSeekOrigin::soBeginning ? SEEK_SET
                     : AOrigin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                         : SEEK_END;
  const off_t position = ::lseek(int(FHandle), off_t(AOffset), whence);
  return position < 0 ? -1 : std::int64_t(position);
}

std::int64_t TFileStream::Size() {
  struct stat status {};
  if (::fstat(int(FHandle), &status) != 0) return 0;
  return std::int64_t(status.st_size);
}
