// Linux cannot shut writers out of the archive: a file that changes while it is read must end as
// a read failure, never as a digest of bytes that were never the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "Exceptions.h"
#include "FileStream.h"
#include "SystemError.h"

namespace fs = std::filesystem;

namespace {

const fs::path File = "file-stream-change.bin";

void Append(const std::string& AText) {
  std::ofstream(File, std::ios::binary | std::ios::app) << AText;
}

// Sets the modification time a second back, as a rewrite of the same size would change it.
void ChangeModifiedTime() {
  struct stat status {};
  ASSERT_EQ(::stat(File.c_str(), &status), 0);
  const timespec times[2] = {status.st_atim, {status.st_mtim.tv_sec - 1, status.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, File.c_str(), times, 0), 0);
}

struct TChangeCase {
  const char* Name;
  std::function<void()> Change;
};

const TChangeCase ChangeCases[] = {
    {"Grows", [] { Append("more"); }},
    {"Shrinks", [] { fs::resize_file(File, 100); }},
    {"IsTruncatedAndRewrittenToTheSameSize",
     [] {
       std::ofstream(File, std::ios::binary | std::ios::trunc) << std::string(300, 'y');
       ChangeModifiedTime();
     }},
};

void PrintTo(const TChangeCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class TFileStreamChange : public testing::TestWithParam<TChangeCase> {
protected:
  void SetUp() override { std::ofstream(File, std::ios::binary) << std::string(300, 'x'); }
  void TearDown() override { fs::remove(File); }
};

// Read as a digest reads: the size taken once, then up to it.
TEST_P(TFileStreamChange, RaisesEReadErrorAtTheEndInsteadOfDeliveringIt) {
  TFileStream stream(File.u16string());
  const std::int64_t size = stream.Size();
  std::string buffer(std::size_t(size), '\0');
  ASSERT_EQ(stream.Read(buffer.data(), 200), 200);
  GetParam().Change();
  try {
    stream.Read(buffer.data() + 200, size - 200);
    FAIL() << "the rest was delivered";
  } catch (const EReadError& failure) {
    EXPECT_EQ(failure.Message(), u"Cannot read file \"" + ExpandFileName(File.u16string()) +
                                     u"\". It changed while being read");
  }
}

INSTANTIATE_TEST_SUITE_P(Files, TFileStreamChange, testing::ValuesIn(ChangeCases),
                         [](const testing::TestParamInfo<TChangeCase>& AInfo) {
                           return AInfo.param.Name;
                         });

// A file that grew between the open and the size a digest takes is caught where the first size
// ends, before the bytes past it are read.
TEST(TFileStreamChangeBeforeTheSize, GrownAfterTheOpenIsCaughtAtTheOpenedSize) {
  std::ofstream(File, std::ios::binary) << std::string(300, 'x');
  TFileStream stream(File.u16string());
  Append(std::string(100, 'z'));
  const std::int64_t size = stream.Size();
  EXPECT_EQ(size, 400);
  std::string buffer(std::size_t(size), '\0');
  EXPECT_THROW(stream.Read(buffer.data(), size), EReadError);
  fs::remove(File);
}

// An unchanged file read past its end, and read again after a seek back, stays a plain file.
TEST(TFileStreamChangeBeforeTheSize, UnchangedFileReadToItsEndAndAgain) {
  std::ofstream(File, std::ios::binary) << std::string(300, 'x');
  TFileStream stream(File.u16string());
  std::string buffer(400, '\0');
  EXPECT_EQ(stream.Read(buffer.data(), 400), 300);
  EXPECT_EQ(stream.Read(buffer.data(), 400), 0);
  stream.SetPosition(0);
  EXPECT_EQ(stream.Read(buffer.data(), 300), 300);
  fs::remove(File);
}

} // namespace
