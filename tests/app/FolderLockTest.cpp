// One launcher per game folder, through the system's own lock as the launchers take it: a second
// launcher in the same folder gives way, one in any other folder does not, and the lock goes with
// the launcher that held it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "FolderLock.h"
#include "FolderLockTest.h"
#include "GameFolder.h"

namespace fs = std::filesystem;

namespace {

struct TPlaceCase {
  const char* Name;
  // Where the second launcher starts, from the first's game folder.
  std::function<fs::path(const TGameFolder&)> Place;
  bool GivesWay;
};

TEST(FolderLock, ASecondLauncherGivesWayOnlyInTheSameFolder) {
  const TPlaceCase cases[] = {
      {"the same folder", [](const TGameFolder& AGame) { return AGame.Game(); }, true},
      {"the same folder by another name", SameFolderByAnotherName, true},
      {"the folder beside it", [](const TGameFolder& AGame) { return AGame.Root() / "outside"; },
       false},
      {"a folder whose name begins with the game folder's",
       [](const TGameFolder& AGame) {
         fs::path other = AGame.Game();
         other += "2";
         fs::create_directory(other);
         return other;
       },
       false},
      {"a folder inside it",
       [](const TGameFolder& AGame) {
         fs::create_directory(AGame.Game() / "Data");
         return AGame.Game() / "Data";
       },
       false},
  };
  for (const TPlaceCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TGameFolder game;
    const TFolderLock first;
    ASSERT_FALSE(first.HeldElsewhere());
    fs::current_path(c.Place(game));
    const TFolderLock second;
    EXPECT_EQ(second.HeldElsewhere(), c.GivesWay);
    fs::current_path(game.Game());
  }
}

TEST(FolderLock, GoesWithTheLauncherThatHeldIt) {
  const TGameFolder game;
  auto first = std::make_unique<TFolderLock>();
  ASSERT_FALSE(first->HeldElsewhere());
  EXPECT_TRUE(TFolderLock().HeldElsewhere());
  first.reset();
  // A start after the first has ended runs as alone, and holds the folder in its turn.
  const TFolderLock next;
  EXPECT_FALSE(next.HeldElsewhere());
  EXPECT_TRUE(TFolderLock().HeldElsewhere());
}

TEST(FolderLock, WritesNothingInTheFolder) {
  const TGameFolder game;
  const TTreeSnapshot before = Snapshot(game.Root());
  {
    const TFolderLock first;
    const TFolderLock second;
    ASSERT_TRUE(second.HeldElsewhere());
    EXPECT_EQ(Snapshot(game.Root()), before) << Describe(Snapshot(game.Root()));
  }
  EXPECT_EQ(Snapshot(game.Root()), before) << Describe(Snapshot(game.Root()));
}

} // namespace
