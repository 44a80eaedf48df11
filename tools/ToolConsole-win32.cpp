#include <algorithm>
#include <vector>
#include <windows.h>

#include "Exceptions.h"
#include "MemoryStream.h"
#include "SystemError.h"
#include "ToolConsole.h"

namespace {

[[noreturn]] void RaiseStdinError(DWORD ACode) {
  throw EReadError(u"Cannot read standard input. " + SysErrorMessage(int(ACode)));
}

HANDLE StdinHandle() { return GetStdHandle(STD_INPUT_HANDLE); }

// Standard input redirected from a file: read in place from where it was left.
class TStdinFileStream : public TStream {
public:
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    if (ACount <= 0) return 0;
    DWORD delivered = 0;
    const auto count = DWORD(std::min<std::int64_t>(ACount, 1 << 30));
    if (!ReadFile(StdinHandle(), ABuffer, count, &delivered, nullptr)) return 0;
    return delivered;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    const DWORD method = AOrigin == TSeekOrigin::soBeginning ? FILE_BEGIN
                         : AOrigin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                             : FILE_END;
    LARGE_INTEGER distance{};
    distance.QuadPart = AOffset;
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(StdinHandle(), distance, &position, method)) return -1;
    return position.QuadPart;
  }
  std::int64_t Size() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(StdinHandle(), &size)) return 0;
    return size.QuadPart;
  }
};

// A pipe or a console has no size, and the digest needs one: keep all of it.
std::unique_ptr<TStream> SpoolStdin() {
  auto stream = std::make_unique<TMemoryStream>();
  std::vector<char> chunk(256 * 1024);
  for (;;) {
    DWORD delivered = 0;
    if (!ReadFile(StdinHandle(), chunk.data(), DWORD(chunk.size()), &delivered, nullptr)) {
      const DWORD error = GetLastError();
      // The writer closing its end of a pipe is the end of the input.
      if (error == ERROR_BROKEN_PIPE) break;
      RaiseStdinError(error);
    }
    if (delivered == 0) break;
    stream->WriteBuffer(chunk.data(), delivered);
  }
  stream->SetPosition(0);
  return stream;
}

class TWin32Console : public TToolConsole {
public:
  void WriteOut(const String& AText) override { Write(STD_OUTPUT_HANDLE, AText); }
  void WriteErr(const String& AText) override { Write(STD_ERROR_HANDLE, AText); }

  std::unique_ptr<TStream> OpenStandardInput() override {
    if (GetFileType(StdinHandle()) == FILE_TYPE_DISK) return std::make_unique<TStdinFileStream>();
    return SpoolStdin();
  }

private:
  // A console gets UTF-16 as it is, so Czech names show whatever its code page; a file or a
  // pipe gets UTF-8.
  static void Write(DWORD AStdHandle, const String& AText) {
    const HANDLE handle = GetStdHandle(AStdHandle);
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(handle, &mode)) {
      WriteConsoleW(handle, AText.data(), DWORD(AText.size()), &written, nullptr);
    } else {
      const std::string text = ToUtf8(AText);
      WriteFile(handle, text.data(), DWORD(text.size()), &written, nullptr);
    }
  }
};

} // namespace

std::unique_ptr<TToolConsole> CreateStandardConsole() { return std::make_unique<TWin32Console>(); }
