/*
 * Creates a file at its full length without writing the zeros, then writes the markers at their
 * offsets. A failing system call raises EWriteError with the system's message, while the
 * descriptor's owner closes the file.
 */
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "Exceptions.h"
#include "SparseFile.h"
#include "SystemError.h"

namespace {

[[noreturn]] void Fail(const String& AFileName) {
  throw EWriteError(u"Cannot write file \"" + AFileName + u"\". " +
                    SysErrorMessage(LastSystemError()));
}

class TDescriptor {
public:
  explicit TDescriptor(int AFd) : FFd(AFd) {}
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  ~TDescriptor() {
    // Close leaves -1 behind, so a descriptor is not closed twice, even when that close failed.
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const { return FFd; }
  // Closes now, so that a failing close is seen.
  bool Close() { return ::close(std::exchange(FFd, -1)) == 0; }

private:
  int FFd;
};

} // namespace

void WriteSparseFile(const String& AFileName, std::int64_t ASize,
                     std::span<const TFileMarker> AMarkers) {
  TDescriptor file(
      ::open(ToUtf8(AFileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (file.Get() < 0) Fail(AFileName);
  // Growing by truncation leaves a hole: no disk space is used for the zeros.
  if (::ftruncate(file.Get(), off_t(ASize)) != 0) Fail(AFileName);
  for (const TFileMarker& marker : AMarkers) {
    std::size_t written = 0;
    // pwrite may take fewer bytes than asked; the next round goes on from there, in both the data
    // and the file.
    while (written < marker.Bytes.size()) {
      const ssize_t count =
          ::pwrite(file.Get(), marker.Bytes.data() + written, marker.Bytes.size() - written,
                   off_t(marker.Offset) + off_t(written));
      if (count < 0) Fail(AFileName);
      written += std::size_t(count);
    }
  }
  // Some write errors are reported only on closing.
  if (!file.Close()) Fail(AFileName);
}

bool RemoveFile(const String& AFileName) { return ::unlink(ToUtf8(AFileName).c_str()) == 0; }
