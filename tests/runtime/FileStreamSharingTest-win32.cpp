/*
 * Checks how an open TFileStream shares its file with other handles on Windows: a writer already
 * there makes the open fail, and an open stream keeps new writers out but lets readers in. Each
 * test creates its file first, so the handles and streams declared later are closed before the
 * file is removed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <windows.h>

#include "Exceptions.h"
#include "FileStream.h"
#include "SystemError.h"

namespace fs = std::filesystem;

namespace {

// A file in the current folder, removed again however the test ends.
class TScratchFile {
public:
  explicit TScratchFile(fs::path APath) : FPath(std::move(APath)) {
    // The temporary stream closes at the end of this statement, so no writer of the test's own is
    // left to disturb the sharing.
    std::ofstream(FPath, std::ios::binary) << "English.big";
  }
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;
  ~TScratchFile() {
    std::error_code ignored; // a destructor must not throw; a leftover is recreated next run
    fs::remove(FPath, ignored);
  }
  const fs::path& Path() const { return FPath; }

private:
  fs::path FPath;
};

// Another handle on the file, as another program would hold it.
class THandle {
public:
  THandle(const fs::path& APath, DWORD AAccess, DWORD AShare)
      : FHandle(CreateFileW(APath.c_str(), AAccess, AShare, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)),
        FError(GetLastError()) {}
  // A copy would close the same handle a second time.
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  ~THandle() {
    if (Valid()) CloseHandle(FHandle);
  }
  bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }
  // Has a meaning only when Valid is false.
  DWORD Error() const { return FError; }

private:
  // Must stay declared before FError: members are initialized in this order, and the error has to
  // be read after CreateFileW has run.
  HANDLE FHandle;
  DWORD FError;
};

TEST(TFileStreamSharing, AFileHeldOpenForWritingCannotBeOpened) {
  const TScratchFile file("file-stream-locked.bin");
  // This handle itself allows others to read and write, so a refusal can come only from the
  // sharing the stream asks for.
  const THandle writer(file.Path(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(writer.Valid());
  try {
    TFileStream stream(file.Path().u16string());
    FAIL() << "the file opened";
  } catch (const EFOpenError& failure) {
    EXPECT_EQ(failure.Message(), u"Cannot open file \"" +
                                     (fs::current_path() / file.Path()).u16string() + u"\". " +
                                     SysErrorMessage(ERROR_SHARING_VIOLATION));
  }
}

TEST(TFileStreamSharing, ShutsOutWritersButNotReaders) {
  const TScratchFile file("file-stream-shared.bin");
  TFileStream stream(file.Path().u16string());

  const THandle writer(file.Path(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_FALSE(writer.Valid());
  // Tells a sharing conflict from other reasons for a failed open, such as a missing file.
  EXPECT_EQ(writer.Error(), DWORD(ERROR_SHARING_VIOLATION));

  const THandle reader(file.Path(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_TRUE(reader.Valid()) << reader.Error();
}

} // namespace
