// Linux cannot shut writers out of the archive: a file that changes while it is read must end as
// a read failure, never as a digest of bytes that were never the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "Exceptions.h"
#include "FileStream.h"
#include "SystemError.h"

namespace fs = std::filesystem;

namespace {

// Each case a file of its own: the cases may run side by side.
fs::path FileOf(const std::string& ACase) { return "file-stream-change-" + ACase + ".bin"; }

struct timespec ModifiedTime(const fs::path& AFile) {
  struct stat status {};
  EXPECT_EQ(::stat(AFile.c_str(), &status), 0);
  return status.st_mtim;
}

// Puts the modification time back, as cp -p, rsync -t, tar and touch -r do after a write.
void PutTimeBack(const fs::path& AFile, const struct timespec& AModified) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, AModified};
  ASSERT_EQ(::utimensat(AT_FDCWD, AFile.c_str(), times, 0), 0);
}

void Overwrite(const fs::path& AFile, std::int64_t AOffset, const std::string& AText) {
  std::fstream file(AFile, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(AOffset);
  file << AText;
}

// A file's times come from the system's coarse clock: a change within the same tick as the
// file's last one would leave them as they were, on any system. Waits for that tick to pass.
void WaitForTheClockToPass(const fs::path& AFile) {
  struct stat status {};
  ASSERT_EQ(::stat(AFile.c_str(), &status), 0);
  for (;;) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > status.st_ctim.tv_sec ||
        (now.tv_sec == status.st_ctim.tv_sec && now.tv_nsec > status.st_ctim.tv_nsec)) {
      return;
    }
    ::usleep(1000);
  }
}

// When the writer comes: after the open, before a digest asks for the size; or after the first
// read.
enum class TWhen { BeforeTheSize, AfterAFirstRead };

struct TChangeCase {
  const char* Name;
  TWhen When;
  void (*Change)(const fs::path& AFile);
};

const TChangeCase ChangeCases[] = {
    {"Grows", TWhen::AfterAFirstRead,
     [](const fs::path& AFile) { std::ofstream(AFile, std::ios::binary | std::ios::app) << "z"; }},
    {"Shrinks", TWhen::AfterAFirstRead, [](const fs::path& AFile) { fs::resize_file(AFile, 100); }},
    {"RewrittenAtTheSameSizeWithItsTimePutBack", TWhen::AfterAFirstRead,
     [](const fs::path& AFile) {
       const struct timespec modified = ModifiedTime(AFile);
       std::ofstream(AFile, std::ios::binary | std::ios::trunc) << std::string(300, 'y');
       PutTimeBack(AFile, modified);
     }},
    {"OneByteChangedAheadWithItsTimePutBack", TWhen::AfterAFirstRead,
     [](const fs::path& AFile) {
       const struct timespec modified = ModifiedTime(AFile);
       Overwrite(AFile, 250, "y");
       PutTimeBack(AFile, modified);
     }},
    {"GrownBeforeTheSize", TWhen::BeforeTheSize,
     [](const fs::path& AFile) {
       std::ofstream(AFile, std::ios::binary | std::ios::app) << std::string(100, 'z');
     }},
    {"CutShortBeforeTheSize", TWhen::BeforeTheSize,
     [](const fs::path& AFile) { fs::resize_file(AFile, 100); }},
    {"CutShortAndRegrownToItsSizeBeforeTheSize", TWhen::BeforeTheSize,
     [](const fs::path& AFile) {
       const struct timespec modified = ModifiedTime(AFile);
       std::ofstream(AFile, std::ios::binary | std::ios::trunc) << std::string(300, 'y');
       PutTimeBack(AFile, modified);
     }},
};

void PrintTo(const TChangeCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class TFileStreamChange : public testing::TestWithParam<TChangeCase> {
protected:
  void SetUp() override { std::ofstream(File, std::ios::binary) << std::string(300, 'x'); }
  void TearDown() override { fs::remove(File); }

  const fs::path File = FileOf(GetParam().Name);
};

// Read as a digest reads: the size taken once, then reads up to it, the first of 200 bytes.
TEST_P(TFileStreamChange, RaisesEReadErrorInsteadOfDeliveringTheEnd) {
  const TChangeCase& c = GetParam();
  TFileStream stream(File.u16string());
  WaitForTheClockToPass(File);
  if (c.When == TWhen::BeforeTheSize) c.Change(File);
  const std::int64_t size = stream.Size();
  std::string buffer(std::size_t(size), '\0');
  try {
    std::int64_t done = 0;
    while (done < size) {
      const std::int64_t delivered =
          stream.Read(buffer.data() + done, std::min<std::int64_t>(size - done, 200));
      if (delivered == 0) break;
      if (done == 0 && c.When == TWhen::AfterAFirstRead) c.Change(File);
      done += delivered;
    }
    FAIL() << done << " of " << size << " bytes delivered, and no failure";
  } catch (const EReadError& failure) {
    EXPECT_EQ(failure.Message(), u"Cannot read file \"" + ExpandFileName(File.u16string()) +
                                     u"\". It changed while being read");
  }
}

INSTANTIATE_TEST_SUITE_P(Files, TFileStreamChange, testing::ValuesIn(ChangeCases),
                         [](const testing::TestParamInfo<TChangeCase>& AInfo) {
                           return AInfo.param.Name;
                         });

// An unchanged file read past its end, and read again after a seek back, stays a plain file.
TEST(TFileStreamUnchanged, ReadToItsEndAndAgain) {
  const fs::path file = FileOf("unchanged");
  std::ofstream(file, std::ios::binary) << std::string(300, 'x');
  TFileStream stream(file.u16string());
  std::string buffer(400, '\0');
  EXPECT_EQ(stream.Size(), 300);
  EXPECT_EQ(stream.Read(buffer.data(), 400), 300);
  EXPECT_EQ(stream.Read(buffer.data(), 400), 0);
  EXPECT_EQ(stream.LastReadError(), 0);
  stream.SetPosition(0);
  EXPECT_EQ(stream.Read(buffer.data(), 300), 300);
  fs::remove(file);
}

// A read the system fails (reading a process's memory where nothing is mapped gives EIO): no
// bytes, no failure raised, and the reason kept.
TEST(TFileStreamReadError, DeliversNothingAndKeepsTheSystemsError) {
  TFileStream stream(u"/proc/self/mem");
  char buffer[16];
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(stream.LastReadError(), EIO);
  EXPECT_EQ(LastReadErrorText(stream), SysErrorMessage(EIO));
}

} // namespace
