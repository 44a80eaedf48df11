#include <algorithm>
#include <vector>
#include <windows.h>

#include "Exceptions.h"
#include "FileReader.h"
#include "FileStream.h"
#include "SystemError.h"
#include "ToolConsole.h"

namespace {

const String StandardInput = u"standard input";

HANDLE StdinHandle() { return GetStdHandle(STD_INPUT_HANDLE); }

DWORD ReadSize(std::int64_t ACount) { return DWORD(std::min<std::int64_t>(ACount, 1 << 30)); }

// Standard input redirected from a file: read in place from where it was left, through the file
// stream's own read path, so a failed read keeps its reason.
class TStdinFileStream : public TStream, public TReadErrorMemory {
public:
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    return FReader.Read(ABuffer, ACount);
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    const std::int64_t position = FReader.Seek(AOffset, AOrigin);
    if (position < 0) {
      throw EStreamError(u"Cannot seek in standard input. " + SysErrorMessage(int(GetLastError())));
    }
    return position;
  }
  std::int64_t Size() override {
    const std::int64_t size = FReader.Size();
    if (size < 0) {
      throw EStreamError(u"Cannot get the size of standard input. " +
                         SysErrorMessage(int(GetLastError())));
    }
    return size;
  }
  int LastReadError() const override { return FReader.LastReadError(); }

private:
  TFileReader FReader{reinterpret_cast<std::intptr_t>(StdinHandle()), StandardInput};
};

// A pipe or a console given as standard input, or a named pipe: read from first to last byte.
// It has no size and no positions; a read error raises EReadError, so 0 bytes delivered is the
// end (as is the writer closing its end of a pipe).
class TPipeStream : public TStream {
public:
  // AWhat names it in messages: "standard input", or "file "<full path>"".
  TPipeStream(HANDLE AHandle, bool AOwned, String AWhat)
      : FHandle(AHandle), FOwned(AOwned), FWhat(std::move(AWhat)) {}
  ~TPipeStream() override {
    if (FOwned) CloseHandle(FHandle);
  }

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    if (ACount <= 0) return 0;
    DWORD delivered = 0;
    if (!ReadFile(FHandle, ABuffer, ReadSize(ACount), &delivered, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
      throw EReadError(u"Cannot read " + FWhat + u". " + SysErrorMessage(int(error)));
    }
    return delivered;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override {
    throw EStreamError(u"Cannot seek in " + FWhat + u". It is a pipe, which has no positions");
  }
  std::int64_t Size() override {
    throw EStreamError(u"Cannot get the size of " + FWhat + u". It is a pipe, which has no size");
  }

private:
  HANDLE FHandle;
  bool FOwned;
  String FWhat;
};

[[noreturn]] void RaiseWriteError(DWORD AError) { throw EWriteError(SysErrorMessage(int(AError))); }

HANDLE StandardHandle(DWORD AStdHandle) {
  const HANDLE handle = GetStdHandle(AStdHandle);
  // A process started without the stream (its parent closed it) has no handle for it.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) RaiseWriteError(ERROR_INVALID_HANDLE);
  return handle;
}

class TWin32Console : public TToolConsole {
public:
  void WriteOut(const String& AText) override { Write(STD_OUTPUT_HANDLE, AText); }
  void WriteErr(const String& AText) override { Write(STD_ERROR_HANDLE, AText); }

  // Nothing is buffered here; closing tells whether the handle took what it was given. A process
  // started without standard output that wrote nothing to it has nothing to close.
  void CloseOut() override {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    if (!CloseHandle(handle)) RaiseWriteError(GetLastError());
  }

  TToolInput OpenStandardInput() override {
    const HANDLE handle = StdinHandle();
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
      throw EReadError(u"Cannot read standard input. " + SysErrorMessage(ERROR_INVALID_HANDLE));
    }
    if (GetFileType(handle) == FILE_TYPE_DISK) return {std::make_unique<TStdinFileStream>(), true};
    // What standard input delivers is what is digested, whatever it comes from.
    return {std::make_unique<TPipeStream>(handle, false, StandardInput), false};
  }

private:
  // A console gets UTF-16 as it is, so Czech names show whatever its code page; a file or a
  // pipe gets UTF-8. Every piece is written or the write fails with the system's reason.
  static void Write(DWORD AStdHandle, const String& AText) {
    const HANDLE handle = StandardHandle(AStdHandle);
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
      WriteAll(AText.data(), AText.size(), [&](const char16_t* AData, DWORD ACount, DWORD& ADone) {
        return WriteConsoleW(handle, AData, ACount, &ADone, nullptr);
      });
    } else {
      const std::string text = ToUtf8(AText);
      WriteAll(text.data(), text.size(), [&](const char* AData, DWORD ACount, DWORD& ADone) {
        return WriteFile(handle, AData, ACount, &ADone, nullptr);
      });
    }
  }

  template <class Unit, class WriteSome>
  static void WriteAll(const Unit* AData, std::size_t ACount, WriteSome AWriteSome) {
    std::size_t written = 0;
    while (written < ACount) {
      const auto count = DWORD(std::min<std::size_t>(ACount - written, 1 << 20));
      DWORD done = 0;
      if (!AWriteSome(AData + written, count, done)) RaiseWriteError(GetLastError());
      // A write of nothing would never end; the system gives no reason for it.
      if (done == 0) RaiseWriteError(ERROR_WRITE_FAULT);
      written += done;
    }
  }
};

} // namespace

std::unique_ptr<TToolConsole> CreateStandardConsole() { return std::make_unique<TWin32Console>(); }

TToolInput OpenToolInput(const String& AFileName) {
  // Opened as the launcher opens the archive, to learn what it is.
  const HANDLE handle =
      CreateFileW(reinterpret_cast<const wchar_t*>(AFileName.c_str()), GENERIC_READ,
                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) RaiseFileOpenError(AFileName, LastSystemError());
  switch (GetFileType(handle)) {
  case FILE_TYPE_DISK:
    // A file: read in place by TFileStream itself.
    CloseHandle(handle);
    return {std::make_unique<TFileStream>(AFileName), true};
  case FILE_TYPE_PIPE:
    return {
        std::make_unique<TPipeStream>(handle, true, u"file \"" + ExpandFileName(AFileName) + u"\""),
        false};
  case FILE_TYPE_CHAR:
    CloseHandle(handle);
    RaiseFileOpenError(AFileName, u"It is a character device, not a file or a pipe");
  default:
    CloseHandle(handle);
    RaiseFileOpenError(AFileName, u"It is neither a file nor a pipe");
  }
}
