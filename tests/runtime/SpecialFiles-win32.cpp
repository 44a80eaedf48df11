/*
 * Supplies the special files that Windows can offer to the tests: a named pipe's server end, with
 * or without a writer, and the NUL device. A pipe with a writer runs a thread that waits for one
 * client, delivers the content and closes the server handle. That handle is shared between the
 * thread and the destructor, which therefore joins the thread before it looks at the handle.
 */
#include <atomic>
#include <thread>
#include <windows.h>

#include "SpecialFiles.h"

namespace fs = std::filesystem;

namespace {

class TNamedDevice : public TSpecialFile {
public:
  explicit TNamedDevice(String AName) : FName(std::move(AName)) {}
  String Name() const override { return FName; }

private:
  String FName;
};

// A named pipe's server end; with a writer it delivers AContent to the first client and closes.
class TPipeServer : public TSpecialFile {
public:
  TPipeServer(bool AWithWriter, std::string AContent) {
    // The process id keeps parallel test programs apart and the counter keeps pipes within one
    // apart: the second pipe of process 1234 ends in "1234-2".
    static std::atomic<int> counter{0};
    const std::wstring name = L"\\\\.\\pipe\\zorx-test-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(++counter);
    FName.assign(name.begin(), name.end());
    FServer = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                               65536, 65536, 0, nullptr);
    if (AWithWriter && FServer != INVALID_HANDLE_VALUE) {
      FWriter = std::thread([this, content = std::move(AContent)] {
        // A client may connect between the pipe's creation and this call, which then fails with
        // ERROR_PIPE_CONNECTED; that counts as connected.
        if (!ConnectNamedPipe(FServer, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
        DWORD written = 0;
        WriteFile(FServer, content.data(), DWORD(content.size()), &written, nullptr);
        // Closing the server's end is the end of the input for the client.
        FlushFileBuffers(FServer);
        CloseHandle(FServer);
        // Marks the handle as closed, so that the destructor does not close it a second time.
        FServer = INVALID_HANDLE_VALUE;
      });
    }
  }
  ~TPipeServer() override {
    if (FWriter.joinable()) {
      // A writer still waiting for its client is released by one that reads nothing.
      const HANDLE client = CreateFileW(reinterpret_cast<const wchar_t*>(FName.c_str()),
                                        GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
      FWriter.join();
    }
    if (FServer != INVALID_HANDLE_VALUE) CloseHandle(FServer);
  }
  String Name() const override { return FName; }

private:
  String FName;
  HANDLE FServer = INVALID_HANDLE_VALUE;
  std::thread FWriter;
};

} // namespace

std::unique_ptr<TSpecialFile> MakeSpecialFile(TSpecialKind AKind, const fs::path&,
                                              const std::string& AContent) {
  switch (AKind) {
  case TSpecialKind::PipeWithoutWriter:
    return std::make_unique<TPipeServer>(false, AContent);
  case TSpecialKind::PipeWithWriter:
    return std::make_unique<TPipeServer>(true, AContent);
  case TSpecialKind::CharacterDevice:
    return std::make_unique<TNamedDevice>(u"NUL");
  // Block devices and sockets have no counterpart here, and the caller must expect null.
  default:
    return nullptr;
  }
}

TDeadline::TDeadline(unsigned) {}
TDeadline::~TDeadline() {}
