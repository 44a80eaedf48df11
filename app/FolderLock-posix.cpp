#include "FolderLock.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
constexpr char AlreadyRunning[] = "Kontrola verze hry v této složce už probíhá.\n";

// The held lock's descriptor, for a launcher ended by a signal (its terminal closed, SIGTERM): a
// read the system cannot interrupt keeps the process, and with it the descriptor, until it
// returns, while nothing of the launcher is on screen any more.
std::atomic<int> HeldFolder{-1};

void CloseHeld(int AFolder) {
  if (AFolder < 0) return;
  int held = AFolder;
  HeldFolder.compare_exchange_strong(held, -1);
  ::close(AFolder);
}

extern "C" void ReleaseAndEnd(int ASignal) {
  if (const int folder = HeldFolder.exchange(-1); folder >= 0) ::close(folder);
  // The signal then ends the process as it would have.
  std::signal(ASignal, SIG_DFL);
  std::raise(ASignal);
}

void ReleaseOnEndingSignals() {
  static const bool Installed = [] {
    for (const int signal : {SIGHUP, SIGTERM}) {
      struct sigaction former {};
      if (sigaction(signal, nullptr, &former) != 0 || former.sa_handler != SIG_DFL) continue;
      struct sigaction ending {};
      ending.sa_handler = ReleaseAndEnd;
      sigemptyset(&ending.sa_mask);
      sigaction(signal, &ending, nullptr);
    }
    return true;
  }();
  (void)Installed;
}
} // namespace

// An exclusive flock on a descriptor of the current folder itself: the folder is known by what it
// is, not by how it was named (a link, another spelling), and nothing is made in it. The
// descriptor is not handed to the game, whose run must not keep the folder locked.
struct TFolderLock::TState {
  int Folder = -1;
  ~TState() { CloseHeld(Folder); }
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
  int none = -1;
  if (HeldFolder.compare_exchange_strong(none, FState->Folder)) ReleaseOnEndingSignals();
}

TFolderLock::~TFolderLock() = default;

void TFolderLock::Release() {
  CloseHeld(FState->Folder);
  FState->Folder = -1;
}

void TFolderLock::PointToHolder() const {
  std::fputs(AlreadyRunning, stderr);
  std::fflush(stderr);
}
