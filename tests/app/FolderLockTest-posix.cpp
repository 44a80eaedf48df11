// The folder lock on Linux: what the second launcher says, and a game started by the first that
// outlives it does not keep the folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <memory>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>

#include "FolderLock.h"
#include "FolderLockTest.h"

extern char** environ;

namespace {
// The error the system's flock gives in this program, while a case sets one: a network file
// system without its lock service says ENOLCK; 0 lets the real call through.
std::atomic<int> FlockError{0};
} // namespace

extern "C" int flock(int AFd, int AOperation) {
  if (const int error = FlockError.load()) {
    errno = error;
    return -1;
  }
  using TFlock = int (*)(int, int);
  static const auto real = reinterpret_cast<TFlock>(::dlsym(RTLD_NEXT, "flock"));
  return real(AFd, AOperation);
}

namespace fs = std::filesystem;

std::filesystem::path SameFolderByAnotherName(const TGameFolder& AGame) {
  const fs::path link = AGame.Root() / "link-to-game";
  fs::create_directory_symlink(AGame.Game(), link);
  return link;
}

namespace {

TEST(FolderLock, TheSecondLauncherSaysSoInOneLine) {
  const TGameFolder game;
  const TFolderLock first;
  const TFolderLock second;
  ASSERT_TRUE(second.HeldElsewhere());
  testing::internal::CaptureStderr();
  second.PointToHolder();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Kontrola verze hry v této složce už probíhá.\n");
}

// A program the launcher started, as the game is, still running.
class TStartedProgram {
public:
  TStartedProgram() {
    char program[] = "sleep";
    char seconds[] = "30";
    char* arguments[] = {program, seconds, nullptr};
    EXPECT_EQ(posix_spawnp(&FPid, program, nullptr, nullptr, arguments, environ), 0);
  }
  ~TStartedProgram() {
    if (FPid <= 0) return;
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }
  TStartedProgram(const TStartedProgram&) = delete;
  TStartedProgram& operator=(const TStartedProgram&) = delete;

private:
  pid_t FPid = 0;
};

TEST(FolderLock, OnlyALockHeldElsewhereMakesTheLauncherGiveWay) {
  // A lock the system cannot give is done without: the check goes on as if alone.
  const struct {
    int Error;
    bool GivesWay;
  } cases[] = {{EWOULDBLOCK, true}, {ENOLCK, false}, {EINVAL, false}, {EIO, false}, {EBADF, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Error);
    const TGameFolder game;
    FlockError = c.Error;
    const TFolderLock lock;
    FlockError = 0;
    EXPECT_EQ(lock.HeldElsewhere(), c.GivesWay);
  }
}

TEST(FolderLock, IsNotHandedToTheStartedGame) {
  const TGameFolder game;
  auto first = std::make_unique<TFolderLock>();
  ASSERT_FALSE(first->HeldElsewhere());
  const TStartedProgram gameStillRunning;
  first.reset();
  EXPECT_FALSE(TFolderLock().HeldElsewhere());
}

} // namespace
