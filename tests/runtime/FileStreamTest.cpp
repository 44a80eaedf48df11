#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "Exceptions.h"
#include "FileStream.h"
#include "SpecialFiles.h"
#include "SystemError.h"
#include "SystemFacts.h"

namespace fs = std::filesystem;

namespace {

// A file or folder in the current folder, removed again however the test ends.
class TScratchEntry {
public:
  explicit TScratchEntry(fs::path APath) : FPath(std::move(APath)) { fs::remove_all(FPath); }
  TScratchEntry(const TScratchEntry&) = delete;
  TScratchEntry& operator=(const TScratchEntry&) = delete;
  ~TScratchEntry() {
    std::error_code ignored; // a destructor must not throw; a leftover is recreated next run
    fs::remove_all(FPath, ignored);
  }
  const fs::path& Path() const { return FPath; }

private:
  fs::path FPath;
};

void WriteFile(const fs::path& APath, const std::string& AContents) {
  std::ofstream file(APath, std::ios::binary);
  file.write(AContents.data(), std::streamsize(AContents.size()));
  ASSERT_TRUE(file.good());
}

std::string Read(TFileStream& AStream, std::int64_t ACount) {
  std::string text(std::size_t(ACount), '\0');
  text.resize(std::size_t(AStream.Read(text.data(), ACount)));
  return text;
}

TEST(TFileStream, ReadsSeeksAndReportsItsSize) {
  std::string contents;
  for (int i = 0; i < 300; ++i)
    contents.push_back(char(i % 251));
  const TScratchEntry file("file-stream-read.bin");
  WriteFile(file.Path(), contents);

  TFileStream stream(file.Path().u16string());
  EXPECT_EQ(stream.Size(), 300);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(Read(stream, 100), contents.substr(0, 100));
  EXPECT_EQ(stream.Position(), 100);
  EXPECT_EQ(stream.Seek(-10, TSeekOrigin::soEnd), 290);
  EXPECT_EQ(Read(stream, 50), contents.substr(290));
  EXPECT_EQ(Read(stream, 50), "");
  EXPECT_EQ(stream.Seek(-200, TSeekOrigin::soCurrent), 100);
  EXPECT_EQ(stream.Seek(7, TSeekOrigin::soCurrent), 107);
  EXPECT_EQ(Read(stream, 3), contents.substr(107, 3));
  stream.SetPosition(1000);
  EXPECT_EQ(Read(stream, 1), "");
  EXPECT_EQ(stream.Size(), 300);
}

TEST(TFileStream, WritesNothing) {
  const TScratchEntry file("file-stream-readonly.bin");
  WriteFile(file.Path(), "abc");
  {
    TFileStream stream(file.Path().u16string());
    EXPECT_EQ(stream.Write("xyz", 3), 0);
    EXPECT_EQ(Read(stream, 10), "abc");
  }
  EXPECT_EQ(fs::file_size(file.Path()), 3u);
}

struct TOpenFailureCase {
  const char* Name;
  // The name handed to the stream, relative to the current folder.
  fs::path FileName;
  // Makes whatever must exist for the failure.
  std::function<void(const fs::path&)> Prepare;
  int (*Error)();
};

void PrintTo(const TOpenFailureCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class TFileStreamOpenFailure : public testing::TestWithParam<TOpenFailureCase> {};

// "Cannot open file "<full path>". <system text without its trailing dot, spaces and breaks>"
TEST_P(TFileStreamOpenFailure, RaisesEFOpenErrorNamingTheFullPathAndTheReason) {
  const TOpenFailureCase& c = GetParam();
  const TScratchEntry entry(c.FileName.begin()->string());
  if (c.Prepare) c.Prepare(c.FileName);

  const String expectedPath = (fs::current_path() / c.FileName).u16string();
  const String reason = SysErrorMessage(c.Error());
  try {
    TFileStream stream(c.FileName.u16string());
    FAIL() << "the file opened";
  } catch (const EFOpenError& failure) {
    EXPECT_EQ(failure.ClassName(), u"EFOpenError");
    EXPECT_EQ(failure.Message(), u"Cannot open file \"" + expectedPath + u"\". " + reason);
  }

  // The reason is the system's own text with only its tail trimmed.
  const String raw = RawSystemText(c.Error());
  ASSERT_FALSE(reason.empty());
  ASSERT_TRUE(raw.starts_with(reason)) << ToUtf8(raw);
  for (const char16_t tail : raw.substr(reason.size()))
    EXPECT_TRUE(tail <= u' ' || tail == u'.') << ToUtf8(raw);
  EXPECT_NE(reason.back(), u'.');
  EXPECT_GT(reason.back(), u' ');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TFileStreamOpenFailure,
    testing::Values(
        TOpenFailureCase{"MissingFile", "file-stream-missing.bin", nullptr, MissingFileError},
        TOpenFailureCase{"MissingFolder", fs::path("file-stream-no-folder") / "English.big",
                         nullptr, MissingFolderError},
        TOpenFailureCase{"Folder", "file-stream-folder",
                         [](const fs::path& APath) { fs::create_directory(APath); },
                         FolderAsFileError}),
    [](const testing::TestParamInfo<TOpenFailureCase>& AInfo) { return AInfo.param.Name; });

} // namespace

namespace {

// A seek the system refuses is a failure naming the file and the reason, never -1 for a
// position; the position stays where it was.
TEST(TFileStream, FailedSeekRaisesEFileStreamErrorAndKeepsThePosition) {
  const TScratchEntry file("file-stream-seek.bin");
  WriteFile(file.Path(), "0123456789");
  TFileStream stream(file.Path().u16string());
  stream.SetPosition(4);
  const String expected = u"Cannot seek in file \"" +
                          (fs::current_path() / file.Path()).u16string() + u"\". " +
                          SysErrorMessage(NegativeSeekError());
  using TSeek = std::pair<std::int64_t, TSeekOrigin>;
  for (const auto& [offset, origin] :
       {TSeek{-1, TSeekOrigin::soBeginning}, TSeek{-5, TSeekOrigin::soCurrent},
        TSeek{-11, TSeekOrigin::soEnd},
        TSeek{std::numeric_limits<std::int64_t>::min(), TSeekOrigin::soBeginning}}) {
    try {
      stream.Seek(offset, origin);
      ADD_FAILURE() << "no failure for offset " << offset;
    } catch (const EFileStreamError& failure) {
      EXPECT_EQ(failure.ClassName(), u"EFileStreamError");
      EXPECT_EQ(failure.Message(), expected) << failure.what();
    }
    EXPECT_EQ(stream.Position(), 4);
  }
  EXPECT_EQ(Read(stream, 2), "45");
}

class TFileStreamSpecialFile : public testing::TestWithParam<TSpecialKind> {};

String KindText(TSpecialKind AKind) {
  switch (AKind) {
  case TSpecialKind::PipeWithoutWriter:
  case TSpecialKind::PipeWithWriter:
    return u"a named pipe";
  case TSpecialKind::CharacterDevice:
    return u"a character device";
  case TSpecialKind::BlockDevice:
    return u"a block device";
  case TSpecialKind::Socket:
    return u"a socket";
  }
  return u"";
}

// A pipe, a device or a socket has no size and no positions: it is refused at the open without
// waiting (Linux), or opened as the launcher must open it and then gives neither (Windows). Never a
// size of 0 or a position of -1 to digest by.
TEST_P(TFileStreamSpecialFile, NeverWaitsAndNeverGivesASizeOrAPosition) {
  const TDeadline deadline(30);
  // A folder of each case's own: the cases may run side by side.
  const TScratchEntry folder("file-stream-special-" + std::string(SpecialKindName(GetParam())));
  const auto special = MakeSpecialFile(GetParam(), folder.Path() / "English.big", "abc");
  if (!special) GTEST_SKIP() << "no such thing here";
  try {
    TFileStream stream(special->Name());
    EXPECT_TRUE(SpecialFilesOpen()) << "opened";
    for (const auto& [action, query] :
         {std::pair<String, std::function<void()>>{u"get the size of", [&] { stream.Size(); }},
          std::pair<String, std::function<void()>>{u"seek in", [&] { stream.Position(); }}}) {
      try {
        query();
        ADD_FAILURE() << "no failure to " << ToUtf8(action);
      } catch (const EFileStreamError& failure) {
        EXPECT_TRUE(failure.Message().starts_with(u"Cannot " + action + u" file \""))
            << failure.what();
        EXPECT_TRUE(failure.Message().ends_with(u"It is a pipe or a device, not a file on disk"))
            << failure.what();
      }
    }
  } catch (const EFOpenError& failure) {
    EXPECT_FALSE(SpecialFilesOpen()) << failure.what();
    EXPECT_EQ(failure.Message(),
              u"Cannot open file \"" +
                  (fs::current_path() / folder.Path() / "English.big").u16string() + u"\". It is " +
                  KindText(GetParam()) + u", not a regular file");
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TFileStreamSpecialFile,
                         testing::Values(TSpecialKind::PipeWithoutWriter,
                                         TSpecialKind::PipeWithWriter,
                                         TSpecialKind::CharacterDevice, TSpecialKind::BlockDevice,
                                         TSpecialKind::Socket),
                         [](const testing::TestParamInfo<TSpecialKind>& AInfo) {
                           return std::string(SpecialKindName(AInfo.param));
                         });

} // namespace
