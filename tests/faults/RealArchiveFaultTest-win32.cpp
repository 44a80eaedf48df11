// What only Windows can do to the archive: another process holds it open for writing, so the
// launcher's open, which shuts writers out, fails.
#include <gtest/gtest.h>

#include <windows.h>

#include "GameFolder.h"
#include "LaunchSequence.h"
#include "RecordingPlatform.h"

namespace {

struct THandleCloser {
  void operator()(HANDLE AHandle) const { CloseHandle(AHandle); }
};

TEST(ArchiveHeldOpenForWriting, EscapesAsEFOpenErrorNeverAsksNeverStarts) {
  TGameFolder folder(u"Hry/\u010Cesk\u00E1 verze");
  folder.WriteArchive(ArchiveContent(1000));
  // A writer that lets others read and write: the launcher's open still fails, since it lets
  // nobody write while it reads.
  const std::unique_ptr<void, THandleCloser> writer(
      CreateFileW(folder.Archive().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(writer.get(), INVALID_HANDLE_VALUE);
  const std::unique_ptr<LauncherPlatform> real = MakeRealPlatform();
  TRecordingPlatform platform(*real);
  platform.Answer = TQuestionAnswer::Yes;
  const TTreeSnapshot before = Snapshot(folder.Root());

  try {
    RunLaunchSequence(platform, u"00000000000000000000000000000000");
    ADD_FAILURE() << "the archive was opened though another process writes it";
  } catch (const EFOpenError& failure) {
    const String path = folder.Archive().u16string();
    EXPECT_EQ(failure.Message().rfind(u"Cannot open file \"", 0), 0u) << failure.what();
    EXPECT_NE(failure.Message().find(u"English.big\". "), String::npos) << failure.what();
  }
  EXPECT_EQ(platform.Opens, 1);
  EXPECT_TRUE(platform.Questions.empty());
  EXPECT_TRUE(platform.ShellRequests.empty());
  EXPECT_EQ(Snapshot(folder.Root()), before);
}

} // namespace
