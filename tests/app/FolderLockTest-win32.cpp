// The folder lock on Windows: folders compare as Windows compares paths.
#include <windows.h>

#include "FolderLockTest.h"

std::filesystem::path SameFolderByAnotherName(const TGameFolder& AGame) {
  std::wstring path = AGame.Game().wstring();
  CharUpperBuffW(path.data(), DWORD(path.size()));
  return path;
}
