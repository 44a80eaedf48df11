// A game folder of its own for one test, made the current folder (the launcher resolves
// "Data\English.big" against it), and a snapshot of everything under it to prove nothing was
// written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "Bytes.h"
#include "Text.h"

struct TEntryState {
  std::filesystem::file_type Type = std::filesystem::file_type::none;
  std::uintmax_t Size = 0;
  std::filesystem::file_time_type Modified{};
  bool operator==(const TEntryState&) const = default;
};

// Every entry under a folder (links not followed) by its path relative to that folder.
using TTreeSnapshot = std::map<std::u16string, TEntryState>;
TTreeSnapshot Snapshot(const std::filesystem::path& AFolder);
std::string Describe(const TTreeSnapshot& ASnapshot);

class TGameFolder {
public:
  // <temporary folder>/<unique>/AGamePath, with a sibling "outside" folder; made current.
  explicit TGameFolder(const std::u16string& AGamePath = u"game");
  ~TGameFolder();
  TGameFolder(const TGameFolder&) = delete;
  TGameFolder& operator=(const TGameFolder&) = delete;

  // Everything the test made: the game folder and what lies beside it.
  const std::filesystem::path& Root() const { return FRoot; }
  const std::filesystem::path& Game() const { return FGame; }
  std::filesystem::path Archive() const { return FGame / "Data" / "English.big"; }

  void WriteArchive(const TBytes& AContent) const;
  void WriteFile(const std::filesystem::path& APath, const TBytes& AContent) const;

private:
  std::filesystem::path FPrevious, FRoot, FGame;
};

// Deterministic archive content of ASize bytes.
TBytes ArchiveContent(std::size_t ASize);
