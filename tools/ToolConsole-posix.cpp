#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Exceptions.h"
#include "FileReader.h"
#include "FileStream.h"
#include "ReadWaiting-posix.h"
#include "SystemError.h"
#include "ToolConsole.h"

namespace {

const String StandardInput = u"standard input";

std::size_t ReadSize(std::int64_t ACount) {
  return std::size_t(std::min<std::int64_t>(ACount, 1 << 30));
}

// Standard input's own open of its file, or -1 where none can be had (no /proc, a file this
// process may not open by itself, or another file by now). Its position is standard input's.
int OpenStandardInputAgain(const struct stat& AStatus) {
  const int fd = ::open("/proc/self/fd/0", O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat status {};
  const off_t position = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_dev != AStatus.st_dev ||
      status.st_ino != AStatus.st_ino || position < 0 ||
      ::lseek(fd, position, SEEK_SET) != position) {
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// Closes an open file of one's own at the end.
class TOwnedFd {
public:
  explicit TOwnedFd(int AFd) : FFd(AFd) {}
  ~TOwnedFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TOwnedFd(const TOwnedFd&) = delete;
  TOwnedFd& operator=(const TOwnedFd&) = delete;
  int Get() const { return FFd; }

private:
  int FFd;
};

// Standard input redirected from a file: read in place from where the shell left it, through the
// file stream's own read path, so a file that changes while it is read raises EReadError as
// TFileStream does, and a failed read keeps its reason. The lease is taken on an open of the
// file of its own, never on the open file standard input shares with the shell: a lease outlives
// a process that is killed, on an open file that outlives it. Where no open of its own can be
// had, the file is read through standard input without a lease, under the size-and-times check.
class TStdinFileStream : public TStream, public TReadErrorMemory {
public:
  explicit TStdinFileStream(const struct stat& AStatus)
      : FOwn(OpenStandardInputAgain(AStatus)),
        FReader(FOwn.Get() >= 0 ? FOwn.Get() : STDIN_FILENO, StandardInput, FOwn.Get() >= 0) {}
  // Standard input is left where reading ended, as a read through it would have left it.
  ~TStdinFileStream() override {
    if (FOwn.Get() >= 0) {
      const off_t position = ::lseek(FOwn.Get(), 0, SEEK_CUR);
      if (position >= 0) ::lseek(STDIN_FILENO, position, SEEK_SET);
    }
  }

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    return FReader.Read(ABuffer, ACount);
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    const std::int64_t position = FReader.Seek(AOffset, AOrigin);
    if (position < 0)
      throw EStreamError(u"Cannot seek in standard input. " + SysErrorMessage(errno));
    return position;
  }
  std::int64_t Size() override {
    const std::int64_t size = FReader.Size();
    if (size < 0) {
      throw EStreamError(u"Cannot get the size of standard input. " + SysErrorMessage(errno));
    }
    return size;
  }
  int LastReadError() const override { return FReader.LastReadError(); }

private:
  TOwnedFd FOwn;
  TFileReader FReader;
};

// A pipe, a terminal or a device given as standard input, or a named pipe: read from first to
// last byte. It has no size and no positions; a read error raises EReadError, so 0 bytes
// delivered is the end.
class TPipeStream : public TStream {
public:
  // AWhat names it in messages: "standard input", or "file "<full path>"".
  TPipeStream(int AFd, bool AOwned, String AWhat)
      : FFd(AFd), FOwned(AOwned), FWhat(std::move(AWhat)) {}
  ~TPipeStream() override {
    if (FOwned) ::close(FFd);
  }

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    if (ACount <= 0) return 0;
    const ssize_t delivered = ReadWaiting(FFd, ABuffer, ReadSize(ACount));
    if (delivered < 0) throw EReadError(u"Cannot read " + FWhat + u". " + SysErrorMessage(errno));
    return delivered;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override {
    throw EStreamError(u"Cannot seek in " + FWhat + u". " + SysErrorMessage(ESPIPE));
  }
  std::int64_t Size() override {
    throw EStreamError(u"Cannot get the size of " + FWhat + u". " + SysErrorMessage(ESPIPE));
  }

private:
  int FFd;
  bool FOwned;
  String FWhat;
};

class TPosixConsole : public TToolConsole {
public:
  void WriteOut(const String& AText) override { Write(STDOUT_FILENO, AText); }
  void WriteErr(const String& AText) override { Write(STDERR_FILENO, AText); }

  // Nothing is buffered here, so a close is all that is left; a close that finds standard output
  // closed already is no failure when nothing was written to it (a write would have failed).
  void CloseOut() override {
    if (::close(STDOUT_FILENO) != 0 && errno != EBADF && errno != EINTR) {
      throw EWriteError(SysErrorMessage(errno));
    }
  }

  TToolInput OpenStandardInput() override {
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) != 0) {
      throw EReadError(u"Cannot read standard input. " + SysErrorMessage(errno));
    }
    if (S_ISREG(status.st_mode)) return {std::make_unique<TStdinFileStream>(status), true};
    // What standard input delivers is what is digested, whatever it comes from, as md5sum has it.
    return {std::make_unique<TPipeStream>(STDIN_FILENO, false, StandardInput), false};
  }

private:
  // Straight to the descriptor, unbuffered: lines appear as each file is done, in order with the
  // other stream, and a failed write is known at once. Names go out as the bytes they came as.
  static void Write(int AFd, const String& AText) {
    const std::string text = ToSystemBytes(AText);
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t done = ::write(AFd, text.data() + written, text.size() - written);
      if (done < 0 && errno == EINTR) continue;
      if (done < 0) throw EWriteError(SysErrorMessage(errno));
      // A write of nothing would never end; the system gives no reason for it.
      if (done == 0) throw EWriteError(SysErrorMessage(EIO));
      written += std::size_t(done);
    }
  }
};

} // namespace

std::unique_ptr<TToolConsole> CreateStandardConsole() { return std::make_unique<TPosixConsole>(); }

TToolInput OpenToolInput(const String& AFileName) {
  const std::string path = ToSystemBytes(AFileName);
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
    // Waits for a writer, as cat and md5sum do.
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) RaiseFileOpenError(AFileName, LastSystemError());
    if (::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
      return {
          std::make_unique<TPipeStream>(fd, true, u"file \"" + ExpandFileName(AFileName) + u"\""),
          false};
    }
    // Swapped for something else in between: judged as that below.
    ::close(fd);
  }
  // A regular file; anything else is refused with its reason.
  return {std::make_unique<TFileStream>(AFileName), true};
}
