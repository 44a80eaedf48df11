// One launcher per game folder. The first launcher started in a folder holds its lock until it
// ends or its check is cancelled; the system drops it with the process, so nothing is written and
// nothing is left behind. A launcher started meanwhile in the same folder starts nothing and asks
// nothing: it points the player to the one already running and ends.
#pragma once

#include <memory>

class TFolderLock {
public:
  // Takes the current folder's lock, unless another launcher holds it. A lock the system cannot
  // give (a file system without locks, say) is done without: the launcher then runs as if alone.
  TFolderLock();
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  // Another launcher runs in this folder.
  bool HeldElsewhere() const { return FHeldElsewhere; }
  // For a launcher that gives way: on Windows the other's window (its progress or its question)
  // is brought to the front when there is one; on Linux a line on standard error says so.
  void PointToHolder() const;
  // Lets the folder go before the launcher ends: a cancelled launcher may linger (a read the
  // system cannot interrupt, a window the system is slow to take away), and a new start in this
  // folder then runs its own check instead of pointing to one with nothing on screen.
  void Release();

private:
  struct TState;
  std::unique_ptr<TState> FState;
  bool FHeldElsewhere = false;
};
