#include "GameFolder.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TTreeSnapshot Snapshot(const fs::path& AFolder) {
  TTreeSnapshot snapshot;
  // A folder a test closed is listed, not entered.
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(AFolder, fs::directory_options::skip_permission_denied)) {
    const fs::file_status status = entry.symlink_status();
    TEntryState state;
    state.Type = status.type();
    if (state.Type == fs::file_type::regular) state.Size = entry.file_size();
    // A broken link has no time of its own to read through; its target name is what counts.
    if (state.Type != fs::file_type::symlink) state.Modified = entry.last_write_time();
    // Lexically: following a link loop to compare paths would fail.
    snapshot[entry.path().lexically_relative(AFolder).generic_u16string()] = state;
  }
  return snapshot;
}

std::string Describe(const TTreeSnapshot& ASnapshot) {
  std::ostringstream text;
  for (const auto& [path, state] : ASnapshot) {
    text << ToUtf8(path) << " (type " << int(state.Type) << ", " << state.Size << " bytes)\n";
  }
  return text.str();
}

TGameFolder::TGameFolder(const std::u16string& AGamePath) : FPrevious(fs::current_path()) {
  std::random_device random;
  FRoot = fs::temp_directory_path() / ("zorx-faults-" + std::to_string(random()));
  FGame = FRoot / fs::path(AGamePath);
  fs::create_directories(FGame);
  fs::create_directories(FRoot / "outside");
  fs::current_path(FGame);
}

TGameFolder::~TGameFolder() {
  std::error_code ignored;
  fs::current_path(FPrevious, ignored);
  // Permissions a test took away must not keep the folder from going.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(FRoot, ignored)) {
    if (!entry.is_symlink())
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(FRoot, ignored);
}

void TGameFolder::WriteArchive(const TBytes& AContent) const { WriteFile(Archive(), AContent); }

void TGameFolder::WriteFile(const fs::path& APath, const TBytes& AContent) const {
  fs::create_directories(APath.parent_path());
  std::ofstream file(APath, std::ios::binary);
  file.write(reinterpret_cast<const char*>(AContent.data()), std::streamsize(AContent.size()));
  if (!file) throw std::runtime_error("cannot write " + ToUtf8(APath.u16string()));
}

TBytes ArchiveContent(std::size_t ASize) {
  TBytes content(ASize);
  for (std::size_t i = 0; i < ASize; ++i)
    content[i] = std::uint8_t((i * 131 + i / 977) & 0xFF);
  return content;
}
