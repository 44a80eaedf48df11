#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "Exceptions.h"
#include "MemoryStream.h"
#include "SystemError.h"
#include "ToolConsole.h"

namespace {

[[noreturn]] void RaiseStdinError(int ACode) {
  throw EReadError(u"Cannot read standard input. " + SysErrorMessage(ACode));
}

ssize_t ReadRetrying(int AFd, void* ABuffer, std::size_t ACount) {
  ssize_t delivered;
  do {
    delivered = ::read(AFd, ABuffer, ACount);
  } while (delivered < 0 && errno == EINTR);
  return delivered;
}

// Standard input redirected from a file: read in place from where the shell left it.
class TStdinFileStream : public TStream {
public:
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    if (ACount <= 0) return 0;
    const ssize_t delivered =
        ReadRetrying(STDIN_FILENO, ABuffer, std::size_t(std::min<std::int64_t>(ACount, 1 << 30)));
    return delivered < 0 ? 0 : delivered;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    const int whence = AOrigin == TSeekOrigin::soBeginning ? SEEK_SET
                       : AOrigin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                           : SEEK_END;
    const off_t position = ::lseek(STDIN_FILENO, off_t(AOffset), whence);
    return position < 0 ? -1 : std::int64_t(position);
  }
  std::int64_t Size() override {
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) != 0) return 0;
    return std::int64_t(status.st_size);
  }
};

// A pipe or a terminal has no size, and the digest needs one: keep all of it.
std::unique_ptr<TStream> SpoolStdin() {
  auto stream = std::make_unique<TMemoryStream>();
  std::vector<char> chunk(256 * 1024);
  for (;;) {
    const ssize_t delivered = ReadRetrying(STDIN_FILENO, chunk.data(), chunk.size());
    if (delivered < 0) RaiseStdinError(errno);
    if (delivered == 0) break;
    stream->WriteBuffer(chunk.data(), delivered);
  }
  stream->SetPosition(0);
  return stream;
}

class TPosixConsole : public TToolConsole {
public:
  void WriteOut(const String& AText) override { Write(stdout, AText); }
  void WriteErr(const String& AText) override { Write(stderr, AText); }

  std::unique_ptr<TStream> OpenStandardInput() override {
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) != 0) RaiseStdinError(errno);
    if (S_ISREG(status.st_mode)) return std::make_unique<TStdinFileStream>();
    return SpoolStdin();
  }

private:
  static void Write(std::FILE* AFile, const String& AText) {
    const std::string text = ToUtf8(AText);
    std::fwrite(text.data(), 1, text.size(), AFile);
    // Lines appear as each file is done, and in order with the other stream.
    std::fflush(AFile);
  }
};

} // namespace

std::unique_ptr<TToolConsole> CreateStandardConsole() { return std::make_unique<TPosixConsole>(); }
