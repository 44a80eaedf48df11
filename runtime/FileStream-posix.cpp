#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileStream.h"
#include "SystemError.h"

namespace {

// Refuses anything but a regular file, naming what it is.
void RequireRegularFile(const String& AFileName, mode_t AMode) {
  if (S_ISREG(AMode)) return;
  if (S_ISDIR(AMode)) RaiseFileOpenError(AFileName, EISDIR);
  const char16_t* kind = S_ISFIFO(AMode)   ? u"a named pipe"
                         : S_ISCHR(AMode)  ? u"a character device"
                         : S_ISBLK(AMode)  ? u"a block device"
                         : S_ISSOCK(AMode) ? u"a socket"
                                           : u"a special file";
  RaiseFileOpenError(AFileName, u"It is " + String(kind) + u", not a regular file");
}

} // namespace

// Linux has no share modes: writers are shut out by the reader's lease (TFileReader) instead.
// Only a regular file has a size and positions. Anything else is refused before it is opened
// (opening a device may do something of its own; a named pipe would wait for a writer), and the
// open itself does not wait either, in case the entry is swapped for a named pipe in between.
TFileStream::TFileStream(const String& AFileName) : FFileName(AFileName), FHandle(-1) {
  const std::string path = ToSystemBytes(AFileName);
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) RequireRegularFile(AFileName, status.st_mode);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) RaiseFileOpenError(AFileName, LastSystemError());
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    RaiseFileOpenError(AFileName, error);
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    RequireRegularFile(AFileName, status.st_mode);
  }
  // Reads wait for the disk as usual.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // Read once from start to end: a hint, so the kernel reads ahead on a cold disk.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  try {
    FReader = std::make_unique<TFileReader>(fd, u"file \"" + ExpandFileName(FFileName) + u"\"");
  } catch (...) {
    ::close(fd);
    throw;
  }
  FHandle = fd;
}

TFileStream::~TFileStream() {
  // The reader first: it lets its lease go on a descriptor that is still this file's.
  FReader.reset();
  ::close(int(FHandle));
}

std::int64_t TFileStream::Read(void* ABuffer, std::int64_t ACount) {
  return FReader->Read(ABuffer, ACount);
}

std::int64_t TFileStream::Write(const void*, std::int64_t) { return 0; }

std::int64_t TFileStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  const std::int64_t position = FReader->Seek(AOffset, AOrigin);
  if (position < 0) RaiseFileStreamError(u"seek in", FFileName, LastSystemError());
  return position;
}

std::int64_t TFileStream::Size() {
  const std::int64_t size = FReader->Size();
  if (size < 0) RaiseFileStreamError(u"get the size of", FFileName, LastSystemError());
  return size;
}
