#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "SpecialFiles.h"

namespace fs = std::filesystem;

namespace {

void Require(bool AMade, const char* AWhat, const fs::path& APath) {
  if (!AMade) {
    std::fprintf(stderr, "cannot make %s at %s: %s\n", AWhat, APath.c_str(), std::strerror(errno));
    std::abort();
  }
}

class TPosixSpecialFile : public TSpecialFile {
public:
  explicit TPosixSpecialFile(fs::path APath) : FPath(std::move(APath)) {}
  ~TPosixSpecialFile() override {
    if (FWriter.joinable()) ReleaseWriter();
    if (FPipe >= 0) ::close(FPipe);
    if (FSocket >= 0) ::close(FSocket);
    std::error_code ignored;
    fs::remove(FPath, ignored);
  }
  String Name() const override { return FPath.u16string(); }

  // The writer opens the pipe (waiting for a reader), writes AContent and closes it.
  void StartWriter(std::string AContent) {
    std::signal(SIGPIPE, SIG_IGN);
    // The pipe itself, not its name: the name may be gone by the cleanup.
    FPipe = ::open(FPath.c_str(), O_PATH | O_CLOEXEC);
    Require(FPipe >= 0, "a named pipe", FPath);
    FWriter = std::thread([this, pipe = PipeByDescriptor(), content = std::move(AContent)] {
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd >= 0) {
        for (std::size_t done = 0; done < content.size();) {
          const ssize_t written = ::write(fd, content.data() + done, content.size() - done);
          if (written <= 0) break;
          done += std::size_t(written);
        }
        ::close(fd);
      }
      FWriterDone = true;
    });
  }
  int FSocket = -1;

private:
  // The pipe itself, reached whether or not its name is still there.
  std::string PipeByDescriptor() const { return "/proc/self/fd/" + std::to_string(FPipe); }

  // A writer still waiting for its reader, or for room in the pipe, is released by readers that
  // take what it writes, until it is done; they reach the pipe through the descriptor kept at
  // its making, so a pipe whose name another test removed is released as well.
  void ReleaseWriter() {
    const std::string pipe = PipeByDescriptor();
    while (!FWriterDone) {
      const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (reader >= 0) {
        char buffer[4096];
        while (::read(reader, buffer, sizeof buffer) > 0) {
        }
        ::close(reader);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FWriter.join();
  }

  fs::path FPath;
  int FPipe = -1;
  std::atomic<bool> FWriterDone = false;
  std::thread FWriter;
};

// A device node where root may make one, else a link to the system's own device.
bool MakeDevice(const fs::path& APath, mode_t AType, dev_t ADevice, const char* AExisting) {
  if (::mknod(APath.c_str(), AType | 0600, ADevice) == 0) return true;
  struct stat status {};
  if (::stat(AExisting, &status) != 0 || (status.st_mode & S_IFMT) != AType) return false;
  return ::symlink(AExisting, APath.c_str()) == 0;
}

} // namespace

std::unique_ptr<TSpecialFile> MakeSpecialFile(TSpecialKind AKind, const fs::path& APath,
                                              const std::string& AContent) {
  fs::create_directories(APath.parent_path());
  auto file = std::make_unique<TPosixSpecialFile>(APath);
  switch (AKind) {
  case TSpecialKind::PipeWithoutWriter:
    Require(::mkfifo(APath.c_str(), 0600) == 0, "a named pipe", APath);
    break;
  case TSpecialKind::PipeWithWriter:
    Require(::mkfifo(APath.c_str(), 0600) == 0, "a named pipe", APath);
    file->StartWriter(AContent);
    break;
  case TSpecialKind::CharacterDevice:
    Require(MakeDevice(APath, S_IFCHR, makedev(1, 3), "/dev/null"), "a character device", APath);
    break;
  case TSpecialKind::BlockDevice:
    // Made, never opened: the block device of loop0, or a link to the first one there is.
    if (!MakeDevice(APath, S_IFBLK, makedev(7, 0), "/dev/loop0")) return nullptr;
    break;
  case TSpecialKind::Socket: {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = APath.string();
    if (path.size() >= sizeof address.sun_path) return nullptr;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    file->FSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Require(file->FSocket >= 0 &&
                ::bind(file->FSocket, reinterpret_cast<const sockaddr*>(&address),
                       sizeof address) == 0 &&
                ::listen(file->FSocket, 1) == 0,
            "a socket", APath);
    break;
  }
  }
  return file;
}

TDeadline::TDeadline(unsigned ASeconds) {
  // SIGALRM's own action ends the process: the test fails rather than hangs.
  std::signal(SIGALRM, SIG_DFL);
  ::alarm(ASeconds);
}

TDeadline::~TDeadline() { ::alarm(0); }
