// Linux shuts writers out of a file being read with a read lease, as Windows' sharing does: a
// file open for writing is not opened, a writer that comes while it is read ends the read (and is
// let in at once), and a change of its metadata alone is no change. Where no lease can be had, a
// file that changes while it is read must end as a read failure all the same, never as a digest
// of bytes that were never the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "Exceptions.h"
#include "FileStream.h"
#include "Leases-posix.h"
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

// Where no lease can be had (here: a file of another owner, read without CAP_LEASE), the file's
// size and times at the open are what a change is told by.
class TFileStreamChange : public testing::TestWithParam<TChangeCase> {
protected:
  void SetUp() override {
    std::ofstream(File, std::ios::binary) << std::string(300, 'x');
    FUnleasable.emplace(File);
    if (!FUnleasable->Available()) GTEST_SKIP() << "only root can give a file to another owner";
  }
  void TearDown() override {
    FUnleasable.reset();
    fs::remove(File);
  }

  const fs::path File = FileOf(GetParam().Name);

private:
  std::optional<TUnleasableFile> FUnleasable;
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

std::string ChangedMessage(const fs::path& AFile) {
  return ToUtf8(u"Cannot read file \"" + ExpandFileName(AFile.u16string()) +
                u"\". It changed while being read");
}

// A file open for writing elsewhere, through a descriptor or a writable shared mapping, cannot
// be leased: it is not opened, with the system's reason, as Windows refuses to share a file with
// a writer. A read-only mapping writes nothing.
struct TOpenWriterCase {
  const char* Name;
  std::shared_ptr<void> (*Hold)(const fs::path& AFile);
  bool Refused;
};

std::shared_ptr<void> Mapped(const fs::path& AFile, int AOpen, int AProtection) {
  const int fd = ::open(AFile.c_str(), AOpen | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  void* bytes = ::mmap(nullptr, 300, AProtection, MAP_SHARED, fd, 0);
  ::close(fd);
  EXPECT_NE(bytes, MAP_FAILED);
  return std::shared_ptr<void>(bytes, [](void* ABytes) { ::munmap(ABytes, 300); });
}

const TOpenWriterCase OpenWriterCases[] = {
    {"WritableMapping",
     [](const fs::path& AFile) -> std::shared_ptr<void> {
       return std::make_shared<TWritableMapping>(AFile);
     },
     true},
    {"DescriptorOpenForWriting",
     [](const fs::path& AFile) {
       const int fd = ::open(AFile.c_str(), O_WRONLY | O_CLOEXEC);
       EXPECT_GE(fd, 0);
       return std::shared_ptr<void>(nullptr, [fd](void*) { ::close(fd); });
     },
     true},
    {"ReadOnlyMapping", [](const fs::path& AFile) { return Mapped(AFile, O_RDONLY, PROT_READ); },
     false},
};

void PrintTo(const TOpenWriterCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class TFileStreamOpenWriter : public testing::TestWithParam<TOpenWriterCase> {};

TEST_P(TFileStreamOpenWriter, IsRefusedAtTheOpen) {
  const fs::path file = FileOf(GetParam().Name);
  std::ofstream(file, std::ios::binary) << std::string(300, 'x');
  {
    const std::shared_ptr<void> writer = GetParam().Hold(file);
    if (GetParam().Refused) {
      try {
        TFileStream stream(file.u16string());
        ADD_FAILURE() << "opened while the file is open for writing";
      } catch (const EFOpenError& failure) {
        EXPECT_EQ(failure.Message(), u"Cannot open file \"" + ExpandFileName(file.u16string()) +
                                         u"\". " + SysErrorMessage(EAGAIN));
      }
    } else {
      TFileStream stream(file.u16string());
      std::string buffer(300, '\0');
      EXPECT_EQ(stream.Read(buffer.data(), 300), 300);
    }
  }
  // The writer gone, the file opens, and the refused open left no lease behind.
  { TFileStream stream(file.u16string()); }
  EXPECT_EQ(WriterOpens(file), 0);
  fs::remove(file);
}

INSTANTIATE_TEST_SUITE_P(Files, TFileStreamOpenWriter, testing::ValuesIn(OpenWriterCases),
                         [](const testing::TestParamInfo<TOpenWriterCase>& AInfo) {
                           return AInfo.param.Name;
                         });

// What happens to a leased file after the first read: a writer opening it breaks the lease, and
// the read fails (and the writer is let in before the stream is even closed), as does an open that
// cuts it short without asking to write, which breaks no lease; a change of its metadata alone
// leaves the bytes as they were, so the whole file is read.
struct TLeasedCase {
  const char* Name;
  void (*Change)(const fs::path& AFile);
  bool Changed;
};

const TLeasedCase LeasedCases[] = {
    {"WriterOpens", [](const fs::path& AFile) { EXPECT_EQ(WriterOpens(AFile), EWOULDBLOCK); },
     true},
    {"ModeChanged", [](const fs::path& AFile) { fs::permissions(AFile, fs::perms::owner_read); },
     false},
    {"HardLinked",
     [](const fs::path& AFile) {
       fs::create_hard_link(AFile, fs::path(AFile) += ".backup");
       fs::remove(fs::path(AFile) += ".backup");
     },
     false},
    {"CutShortByAReadOnlyOpen",
     [](const fs::path& AFile) {
       const int fd = ::open(AFile.c_str(), O_RDONLY | O_TRUNC | O_CLOEXEC);
       EXPECT_GE(fd, 0);
       ::close(fd);
     },
     true},
    {"TimesSet",
     [](const fs::path& AFile) {
       const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
       ASSERT_EQ(::utimensat(AT_FDCWD, AFile.c_str(), times, 0), 0);
     },
     false},
};

void PrintTo(const TLeasedCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class TFileStreamLeased : public testing::TestWithParam<TLeasedCase> {};

TEST_P(TFileStreamLeased, FailsOnlyWhenAWriterComes) {
  const TLeasedCase& c = GetParam();
  const fs::path file = FileOf(c.Name);
  std::ofstream(file, std::ios::binary) << std::string(100, 'a') << std::string(200, 'b');
  {
    TFileStream stream(file.u16string());
    ASSERT_EQ(stream.Size(), 300);
    std::string read;
    char buffer[100];
    try {
      for (std::int64_t delivered; (delivered = stream.Read(buffer, sizeof buffer)) > 0;) {
        if (read.empty()) c.Change(file);
        read.append(buffer, std::size_t(delivered));
      }
      EXPECT_FALSE(c.Changed) << "read to the end after a writer came";
      EXPECT_EQ(read, std::string(100, 'a') + std::string(200, 'b'));
    } catch (const EReadError& failure) {
      EXPECT_TRUE(c.Changed) << ToUtf8(failure.Message());
      EXPECT_EQ(ToUtf8(failure.Message()), ChangedMessage(file));
      EXPECT_EQ(read.size(), 100u) << "read on after the writer came";
      // Let go at the failure, not at the close: the writer waits no longer than that.
      EXPECT_EQ(WriterOpens(file), 0);
    }
  }
  fs::remove(file);
}

INSTANTIATE_TEST_SUITE_P(Files, TFileStreamLeased, testing::ValuesIn(LeasedCases),
                         [](const testing::TestParamInfo<TLeasedCase>& AInfo) {
                           return AInfo.param.Name;
                         });

// An unchanged file read past its end, and read again after a seek back, stays a plain file,
// leased or not, even with a time past 2262, the last year a count of nanoseconds can hold.
class TFileStreamUnchanged : public testing::TestWithParam<bool> {};

TEST_P(TFileStreamUnchanged, ReadToItsEndAndAgain) {
  const bool leased = GetParam();
  const fs::path file = FileOf(leased ? "unchanged-leased" : "unchanged-unleased");
  std::ofstream(file, std::ios::binary) << std::string(300, 'x');
  // 2300-01-01, as "touch -d 2300-01-01" sets it.
  const struct timespec times[2] = {{10413792000, 5}, {10413792000, 999999999}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  std::optional<TUnleasableFile> unleasable;
  if (!leased) {
    unleasable.emplace(file);
    if (!unleasable->Available()) GTEST_SKIP() << "only root can give a file to another owner";
  }
  {
    TFileStream stream(file.u16string());
    std::string buffer(400, '\0');
    EXPECT_EQ(stream.Size(), 300);
    EXPECT_EQ(stream.Read(buffer.data(), 400), 300);
    EXPECT_EQ(stream.Read(buffer.data(), 400), 0);
    EXPECT_EQ(stream.LastReadError(), 0);
    stream.SetPosition(0);
    EXPECT_EQ(stream.Read(buffer.data(), 300), 300);
  }
  unleasable.reset();
  fs::remove(file);
}

INSTANTIATE_TEST_SUITE_P(Files, TFileStreamUnchanged, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& AInfo) {
                           return AInfo.param ? "Leased" : "NotLeased";
                         });

// A read the system fails: no bytes, no failure raised, and the system's reason kept, whatever
// it is. Reading a process's memory where nothing is mapped gives EIO; the status of a process
// that has ended since its file was opened gives ESRCH.
struct TReadErrorCase {
  const char* Name;
  int Error;
};

const TReadErrorCase ReadErrorCases[] = {{"UnmappedMemory", EIO}, {"EndedProcess", ESRCH}};

void PrintTo(const TReadErrorCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class TFileStreamReadError : public testing::TestWithParam<TReadErrorCase> {};

TEST_P(TFileStreamReadError, DeliversNothingAndKeepsTheSystemsError) {
  std::unique_ptr<TFileStream> stream;
  if (GetParam().Error == EIO) {
    stream = std::make_unique<TFileStream>(u"/proc/self/mem");
  } else {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::pause();
      ::_exit(0);
    }
    stream = std::make_unique<TFileStream>(FromUtf8("/proc/" + std::to_string(child) + "/stat"));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  char buffer[16];
  EXPECT_EQ(stream->Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(stream->LastReadError(), GetParam().Error);
  EXPECT_EQ(LastReadErrorText(*stream), SysErrorMessage(GetParam().Error));
}

INSTANTIATE_TEST_SUITE_P(Files, TFileStreamReadError, testing::ValuesIn(ReadErrorCases),
                         [](const testing::TestParamInfo<TReadErrorCase>& AInfo) {
                           return AInfo.param.Name;
                         });

} // namespace
