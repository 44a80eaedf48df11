// The special files' own cleanup: a case run beside another must never hang on it.
#include <gtest/gtest.h>

#include <filesystem>

#include "SpecialFiles.h"

namespace fs = std::filesystem;

namespace {

// A pipe's writer waits for a reader. When the pipe's name is gone (another case emptied the
// folder), no reader can come by that name: the cleanup still releases the writer.
TEST(TSpecialFileCleanup, ReleasesAWriterWhosePipeLostItsName) {
  const TDeadline deadline(30);
  const fs::path folder = "special-file-cleanup";
  fs::remove_all(folder);
  auto special = MakeSpecialFile(TSpecialKind::PipeWithWriter, folder / "pipe", "abc");
  ASSERT_NE(special, nullptr);
  fs::remove_all(folder);
  special.reset();
  SUCCEED() << "released";
}

} // namespace
