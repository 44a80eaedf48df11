// The folder lock on Linux: what the second launcher says, and a game started by the first that
// outlives it does not keep the folder.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>

#include "FolderLock.h"
#include "FolderLockTest.h"

extern char** environ;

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

TEST(FolderLock, IsNotHandedToTheStartedGame) {
  const TGameFolder game;
  auto first = std::make_unique<TFolderLock>();
  ASSERT_FALSE(first->HeldElsewhere());
  const TStartedProgram gameStillRunning;
  first.reset();
  EXPECT_FALSE(TFolderLock().HeldElsewhere());
}

} // namespace
