#include "FolderLock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
constexpr char AlreadyRunning[] = "Kontrola verze hry v této složce už probíhá.\n";
} // namespace

// An exclusive flock on a descriptor of the current folder itself: the folder is known by what it
// is, not by how it was named (a link, another spelling), and nothing is made in it. The
// descriptor is not handed to the game, whose run must not keep the folder locked.
struct TFolderLock::TState {
  int Folder = -1;
  ~TState() {
    if (Folder >= 0) ::close(Folder);
  }
};

TFolderLock::TFolderLock() : FState(std::make_unique<TState>()) {
  FState->Folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FState->Folder < 0) return;
  while (::flock(FState->Folder, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    FHeldElsewhere = errno == EWOULDBLOCK;
    // Not locked by us: closing it drops nothing.
    ::close(FState->Folder);
    FState->Folder = -1;
    return;
  }
}

TFolderLock::~TFolderLock() = default;

void TFolderLock::Release() {
  if (FState->Folder >= 0) ::close(FState->Folder);
  FState->Folder = -1;
}

void TFolderLock::PointToHolder() const {
  std::fputs(AlreadyRunning, stderr);
  std::fflush(stderr);
}
