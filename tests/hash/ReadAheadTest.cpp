// The read-ahead between a file and its digest: the same outcome as the plain read path for
// every kind of file that reads badly (short reads, read errors, a change detected, a size that
// lies), in every shape of its buffers; a caller told while a read waits, and free to give the
// wait up; and everything released on every way out, at once when no read is in progress and by
// the reader itself when one is.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileDigest.h"
#include "FuzzInput.h"
#include "IdHashMessageDigest.h"
#include "MisbehavingStream.h"
#include "ReadAhead.h"
#include "SystemError.h"

namespace {

using TFault = TMisbehavingStream::TFault;
using namespace std::chrono_literals;

std::atomic<int> LiveFiles{0};

// A file as the digest meets it: the misbehaving stream's faults, its failed reads remembered as
// a file stream remembers them, and a change found at a byte offset (the read reaching it
// raises, as TFileReader does once a file is no longer what it was).
class TBadFile final : public TMisbehavingStream, public TReadErrorMemory {
public:
  TBadFile(TBytes AData, std::int64_t AAnnouncedSize, std::int64_t AChangedAt = -1)
      : TMisbehavingStream(std::move(AData), AAnnouncedSize), FChangedAt(AChangedAt) {
    ++LiveFiles;
  }
  ~TBadFile() override { --LiveFiles; }

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    const std::int64_t from = Position();
    const std::int64_t delivered = TMisbehavingStream::Read(ABuffer, ACount);
    if (FChangedAt >= 0 && from <= FChangedAt &&
        from + std::max<std::int64_t>(delivered, 0) >= FChangedAt && ACount > 0) {
      throw EReadError(u"Cannot read file \"English.big\". It changed while being read");
    }
    return delivered;
  }
  int LastReadError() const override { return LastReadFailed() ? EIO : 0; }

private:
  std::int64_t FChangedAt;
};

TBytes Pattern(std::size_t ASize) {
  TBytes data(ASize);
  for (std::size_t i = 0; i < ASize; ++i)
    data[i] = std::uint8_t((i * 31 + 7) % 251);
  return data;
}

struct TFileCase {
  const char* Name = "";
  std::size_t Length = 200;
  // Announced size less the real one.
  std::int64_t Lie = 0;
  std::vector<std::pair<std::int64_t, TFault>> Faults = {};
  // Reads starting in [CapFrom, CapFrom + 2048) deliver at most Cap bytes.
  std::int64_t Cap = 0;
  std::int64_t CapFrom = 0;
  std::int64_t ChangedAt = -1;
  std::int64_t Start = 0;

  std::unique_ptr<TBadFile> Make() const {
    auto file = std::make_unique<TBadFile>(Pattern(Length), std::int64_t(Length) + Lie, ChangedAt);
    if (Cap > 0) file->CapReads(CapFrom, 2048, Cap);
    for (const auto& [offset, kind] : Faults)
      file->AddFault(offset, kind);
    file->Seek(Start, TSeekOrigin::soBeginning);
    return file;
  }
};

constexpr std::size_t Chunk = 256 * 1024;
constexpr std::int64_t Enormous = std::numeric_limits<std::int64_t>::max() / 2;

// The misbehaving-stream fuzzer's seeds, and files that change while they are read.
const std::vector<TFileCase> FileCases = {
    {.Name = "Clean"},
    {.Name = "Empty", .Length = 0},
    {.Name = "CappedAtOneByte", .Length = 130, .Cap = 1},
    {.Name = "CappedAtSevenBytes", .Length = 130, .Cap = 7},
    {.Name = "CutsAtBlockBoundaries",
     .Faults = {{55, TFault::Cut},
                {56, TFault::Cut},
                {63, TFault::Cut},
                {64, TFault::Cut},
                {65, TFault::Cut}}},
    {.Name = "ErrorInTheMiddle", .Faults = {{100, TFault::Error}}},
    {.Name = "NegativeCountInTheMiddle", .Faults = {{100, TFault::ErrorNegative}}},
    {.Name = "ErrorAtTheFirstByte", .Faults = {{0, TFault::Error}}},
    {.Name = "ErrorAtTheSize", .Faults = {{200, TFault::Error}}},
    {.Name = "StallsAfterABlock", .Faults = {{64, TFault::Stall}}},
    {.Name = "SizeMoreThanThere", .Lie = 10},
    {.Name = "SizeFewerThanThere", .Lie = -10},
    {.Name = "SizeZeroWithMore", .Lie = -200},
    {.Name = "SizeEnormous", .Lie = Enormous},
    {.Name = "EmptyAnnouncingMore", .Length = 0, .Lie = 10},
    {.Name = "SizeFewerErrorAfterTheSize", .Lie = -99, .Faults = {{150, TFault::Error}}},
    {.Name = "ReadFromPastTheEnd", .Faults = {{210, TFault::Error}}, .Start = 230},
    {.Name = "ReadFromTheMiddle", .Start = 70},
    {.Name = "ErrorAtAChunk",
     .Length = Chunk + 100,
     .Faults = {{std::int64_t(Chunk), TFault::Error}}},
    {.Name = "CutBeforeAChunk",
     .Length = Chunk + 100,
     .Faults = {{std::int64_t(Chunk) - 1, TFault::Cut}}},
    {.Name = "ChangedInTheMiddle", .ChangedAt = 100},
    {.Name = "ChangedAtTheEnd", .ChangedAt = 200},
    {.Name = "ChangedAcrossTheRing", .Length = 5 * Chunk + 3, .ChangedAt = 3 * Chunk + 1},
    // Over several turns of every ring, reads capped in the middle of it.
    {.Name = "ManyMiB", .Length = 3 * 1024 * 1024 + 5, .Cap = 5, .CapFrom = 1024 * 1024},
};

// What a digest of the file ended in: its text, or the failure's kind and message.
std::string Outcome(const std::function<String(TIdHashMessageDigest4&)>& ADigest) {
  TIdHashMessageDigest5 md5;
  try {
    return "digest " + ToUtf8(ADigest(md5));
  } catch (const Exception& failure) {
    return ToUtf8(failure.ClassName()) + ": " + ToUtf8(failure.Message());
  }
}

// Ring shapes: a byte at a time, buffers that split every read, the launcher's own. The small
// ones hand over a few bytes at a time, so they are kept to the small files.
std::vector<TReadAheadShape> ShapesFor(std::size_t ALength) {
  if (ALength > 4096) return {{3, 4096}, {4, 1 << 20}};
  return {{1, 1}, {2, 7}, {3, 64}, {4, 1 << 20}};
}

class ReadAheadDigest : public testing::TestWithParam<TFileCase> {};

TEST_P(ReadAheadDigest, EndsAsThePlainReadPathDoes) {
  const TFileCase& file = GetParam();
  const std::string plain = Outcome([&](TIdHashMessageDigest4& AHash) {
    const auto stream = file.Make();
    return HashFileStreamAsHex(AHash, *stream, *stream);
  });
  for (const TReadAheadShape& shape : ShapesFor(file.Length)) {
    SCOPED_TRACE(std::to_string(shape.BufferCount) + " buffers of " +
                 std::to_string(shape.BufferSize));
    const std::string ahead = Outcome([&](TIdHashMessageDigest4& AHash) {
      TReadAheadStream stream(file.Make(), shape);
      return HashFileStreamAsHex(AHash, stream, stream);
    });
    EXPECT_EQ(ahead, plain);
    // Released on its way out, whichever it was: the reader was between reads.
    EXPECT_EQ(LiveFiles.load(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ReadAheadDigest, testing::ValuesIn(FileCases),
                         [](const testing::TestParamInfo<TFileCase>& AInfo) {
                           return std::string(AInfo.param.Name);
                         });

TEST(ReadAhead, SeeksAndSizeAreTheInnerStreamsWhateverWasReadAhead) {
  const TBytes data = Pattern(10000);
  TReadAheadStream stream(std::make_unique<TBadFile>(data, 10000), {3, 100});
  std::vector<std::uint8_t> buffer(50);
  ASSERT_EQ(stream.Read(buffer.data(), 50), 50);
  EXPECT_EQ(stream.Position(), 50);
  EXPECT_EQ(stream.Size(), 10000);
  // Forward and back from where the caller is, not from where the reader got to.
  EXPECT_EQ(stream.Seek(25, TSeekOrigin::soCurrent), 75);
  ASSERT_EQ(stream.Read(buffer.data(), 10), 10);
  EXPECT_EQ(buffer[0], data[75]);
  EXPECT_EQ(stream.Seek(-80, TSeekOrigin::soCurrent), 5);
  ASSERT_EQ(stream.Read(buffer.data(), 10), 10);
  EXPECT_EQ(buffer[0], data[5]);
  EXPECT_EQ(stream.Seek(-3, TSeekOrigin::soEnd), 9997);
  ASSERT_EQ(stream.Read(buffer.data(), 50), 3);
  EXPECT_EQ(buffer[2], data[9999]);
  EXPECT_EQ(stream.Read(buffer.data(), 50), 0);
  // A seek the stream refuses leaves the position and what was read ahead as they were.
  stream.SetPosition(100);
  ASSERT_EQ(stream.Read(buffer.data(), 10), 10);
  EXPECT_THROW(stream.Seek(-1000, TSeekOrigin::soCurrent), EStreamError);
  EXPECT_EQ(stream.Position(), 110);
  ASSERT_EQ(stream.Read(buffer.data(), 10), 10);
  EXPECT_EQ(buffer[0], data[110]);
}

// A file whose reads wait for the test to let each through, or all of them.
class TGatedFile final : public TStream {
public:
  struct TGate {
    std::mutex Lock;
    std::condition_variable Changed;
    int Allowed = 0;
    bool Open = false;
    int Waiting = 0;

    void Let(int ACount) {
      const std::lock_guard lock(Lock);
      Allowed += ACount;
      Changed.notify_all();
    }
    void OpenWide() {
      const std::lock_guard lock(Lock);
      Open = true;
      Changed.notify_all();
    }
    // Until a read waits at the gate.
    void AwaitReader() {
      std::unique_lock lock(Lock);
      Changed.wait(lock, [&] { return Waiting > 0; });
    }
  };

  explicit TGatedFile(std::shared_ptr<TGate> AGate) : FGate(std::move(AGate)) { ++LiveFiles; }
  ~TGatedFile() override { --LiveFiles; }

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    std::unique_lock lock(FGate->Lock);
    ++FGate->Waiting;
    FGate->Changed.notify_all();
    FGate->Changed.wait(lock, [&] { return FGate->Open || FGate->Allowed > 0; });
    --FGate->Waiting;
    if (!FGate->Open) --FGate->Allowed;
    lock.unlock();
    const std::int64_t count = std::min<std::int64_t>(ACount, 1000);
    std::memset(ABuffer, 'x', std::size_t(count));
    return count;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin) override { return AOffset; }
  std::int64_t Size() override { return 1 << 30; }

private:
  std::shared_ptr<TGate> FGate;
};

struct TGivenUp {};

// Until every file is released; the reader of a stalled read lets go once the read returns.
bool AllReleasedWithin(std::chrono::seconds ATime) {
  const auto deadline = std::chrono::steady_clock::now() + ATime;
  while (LiveFiles.load() != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(ReadAhead, ACallerWaitingForAStalledReadIsToldAndMayGiveUpWithoutWaitingForIt) {
  const auto gate = std::make_shared<TGatedFile::TGate>();
  {
    TReadAheadStream stream(std::make_unique<TGatedFile>(gate));
    int told = 0;
    stream.WhileWaiting([&] {
      if (++told == 3) throw TGivenUp{};
    });
    std::vector<std::uint8_t> buffer(10);
    EXPECT_THROW(stream.Read(buffer.data(), 10), TGivenUp);
    EXPECT_EQ(told, 3);
    // Destroyed while its reader is still stalled: it does not wait for the read.
    gate->AwaitReader();
  }
  EXPECT_EQ(LiveFiles.load(), 1) << "the file was released under its stalled reader";
  gate->OpenWide();
  EXPECT_TRUE(AllReleasedWithin(10s)) << "the reader did not release the file after its read";
}

TEST(ReadAhead, SizeAndSeekWaitForAStalledReadTheSameWay) {
  for (const bool askSize : {true, false}) {
    const auto gate = std::make_shared<TGatedFile::TGate>();
    {
      TReadAheadStream stream(std::make_unique<TGatedFile>(gate), {2, 100});
      std::vector<std::uint8_t> buffer(10);
      gate->Let(1);
      ASSERT_EQ(stream.Read(buffer.data(), 10), 10);
      gate->AwaitReader();
      int told = 0;
      stream.WhileWaiting([&] {
        if (++told == 2) throw TGivenUp{};
      });
      if (askSize) {
        EXPECT_THROW(stream.Size(), TGivenUp);
      } else {
        EXPECT_THROW(stream.Seek(5, TSeekOrigin::soBeginning), TGivenUp);
      }
      EXPECT_EQ(told, 2);
    }
    gate->OpenWide();
    EXPECT_TRUE(AllReleasedWithin(10s));
  }
}

TEST(ReadAhead, ReleasesEverythingWhereverItIsLeft) {
  // Left after each number of reads, with the reader wherever it is: reading, waiting for room,
  // stalled at the gate, or done; then the gate opens. Everything is released each time.
  for (int reads = 0; reads <= 12; ++reads) {
    for (int let = 0; let <= 6; let += 3) {
      SCOPED_TRACE("left after " + std::to_string(reads) + " reads, " + std::to_string(let) +
                   " more let through");
      const auto gate = std::make_shared<TGatedFile::TGate>();
      {
        TReadAheadStream stream(std::make_unique<TGatedFile>(gate), {2, 1000});
        std::vector<std::uint8_t> buffer(700);
        // Enough inner reads for the caller's, however the ring splits them.
        gate->Let(2 * reads + 1);
        for (int i = 0; i < reads; ++i)
          ASSERT_EQ(stream.Read(buffer.data(), 700), 700);
        gate->Let(let);
      }
      gate->OpenWide();
      EXPECT_TRUE(AllReleasedWithin(10s));
    }
  }
}

TEST(ReadAhead, ReleasesAtOnceWhenNoReadIsInProgress) {
  // Never read, read to an error, read to its end: the reader waits for the caller each time,
  // so the file is released before the stream's destruction returns.
  for (const TFileCase& file : FileCases) {
    SCOPED_TRACE(file.Name);
    { const TReadAheadStream stream(file.Make()); }
    EXPECT_EQ(LiveFiles.load(), 0);
    {
      TReadAheadStream stream(file.Make(), {2, 64});
      std::vector<std::uint8_t> buffer(1000);
      try {
        while (stream.Read(buffer.data(), 1000) > 0) {
        }
      } catch (const EReadError&) {
        // A change detected: an end like the others.
      }
    }
    EXPECT_EQ(LiveFiles.load(), 0);
  }
}

// A file that records every count it is asked for, and may claim, for a read that starts at
// OverFrom, Over bytes more than it was asked for, as a broken driver or a lying stream could.
class TRecordingFile final : public TStream, public TReadErrorMemory {
public:
  struct TLog {
    std::mutex Lock;
    std::vector<std::int64_t> Asked;

    std::vector<std::int64_t> Copy() {
      const std::lock_guard lock(Lock);
      return Asked;
    }
  };

  TRecordingFile(TBytes AData, std::int64_t AAnnouncedSize, std::shared_ptr<TLog> ALog,
                 std::int64_t AOverFrom = -1, std::int64_t AOver = 0)
      : FData(std::move(AData)), FAnnouncedSize(AAnnouncedSize), FLog(std::move(ALog)),
        FOverFrom(AOverFrom), FOver(AOver) {
    ++LiveFiles;
  }
  ~TRecordingFile() override { --LiveFiles; }

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    {
      const std::lock_guard lock(FLog->Lock);
      FLog->Asked.push_back(ACount);
    }
    if (ACount <= 0) return 0;
    std::int64_t count = std::min(ACount, std::int64_t(FData.size()) - FPosition);
    if (count <= 0) return 0;
    // No read crosses the claim's offset, so every reader meets it at the same place.
    if (FPosition < FOverFrom) count = std::min(count, FOverFrom - FPosition);
    std::memcpy(ABuffer, FData.data() + FPosition, std::size_t(count));
    const bool over = FPosition == FOverFrom;
    FPosition += count;
    return over ? ACount + FOver : count;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    FPosition = AOrigin == TSeekOrigin::soBeginning ? AOffset
                : AOrigin == TSeekOrigin::soCurrent ? FPosition + AOffset
                                                    : FAnnouncedSize + AOffset;
    return FPosition;
  }
  std::int64_t Size() override { return FAnnouncedSize; }
  int LastReadError() const override { return 0; }

private:
  TBytes FData;
  std::int64_t FAnnouncedSize;
  std::shared_ptr<TLog> FLog;
  std::int64_t FOverFrom;
  std::int64_t FOver;
  std::int64_t FPosition = 0;
};

TEST(ReadAhead, ACallerTakingSmallPiecesGetsEveryByteInOrderAcrossManyTurnsOfTheRing) {
  // Pieces smaller than one of the reader's reads: the reader runs ahead and wraps the ring many
  // times while the caller still holds bytes at its start.
  for (const TReadAheadShape shape : {TReadAheadShape{2, 64}, TReadAheadShape{3, 4096}}) {
    const TBytes data = Pattern(std::size_t(9 * shape.BufferCount * shape.BufferSize + 17));
    for (const std::int64_t piece : {1, 7, 63}) {
      SCOPED_TRACE(std::to_string(shape.BufferCount) + " buffers of " +
                   std::to_string(shape.BufferSize) + ", pieces of " + std::to_string(piece));
      TReadAheadStream stream(std::make_unique<TBadFile>(data, std::int64_t(data.size())), shape);
      TBytes got;
      std::vector<std::uint8_t> buffer(static_cast<std::size_t>(piece));
      for (;;) {
        const std::int64_t delivered = stream.Read(buffer.data(), piece);
        ASSERT_GE(delivered, 0);
        if (delivered == 0) break;
        got.insert(got.end(), buffer.begin(), buffer.begin() + delivered);
      }
      ASSERT_EQ(got.size(), data.size());
      EXPECT_TRUE(got == data) << "bytes not yet taken were written over";
    }
  }
}

TEST(ReadAhead, AnInnerReadClaimingMoreThanItWasAskedEndsAsThePlainReadPathDoes) {
  // Claimed in the middle of the file, at its last read and at its first; in a file read by its
  // size and in one whose system gives a size of 0, read to its end.
  const std::int64_t length = 3 * 4096 + 100;
  for (const std::int64_t size : {length, std::int64_t(0)}) {
    for (const std::int64_t from : {std::int64_t(4096), std::int64_t(3 * 4096), std::int64_t(0)}) {
      for (const std::int64_t over : {std::int64_t(1), std::int64_t(5000)}) {
        SCOPED_TRACE("size " + std::to_string(size) + ", from " + std::to_string(from) + ", " +
                     std::to_string(over) + " more");
        const auto make = [&] {
          return std::make_unique<TRecordingFile>(Pattern(std::size_t(length)), size,
                                                  std::make_shared<TRecordingFile::TLog>(), from,
                                                  over);
        };
        const std::string plain = Outcome([&](TIdHashMessageDigest4& AHash) {
          const auto stream = make();
          return HashFileStreamAsHex(AHash, *stream, *stream);
        });
        const std::string ahead = Outcome([&](TIdHashMessageDigest4& AHash) {
          TReadAheadStream stream(make(), {4, 4096});
          return HashFileStreamAsHex(AHash, stream, stream);
        });
        // Bytes claimed but never written are no digest.
        EXPECT_EQ(plain.rfind("EReadError: Stream read error: a read delivered ", 0), 0) << plain;
        EXPECT_EQ(ahead, plain);
      }
    }
  }
}

TEST(ReadAhead, PastTheSizeTheInnerStreamIsAskedOnlyForWhatTheCallerLacks) {
  // A file of /proc: a size of 0, bytes all the same. Past its size the reader reads only as the
  // caller asks, in the caller's own counts, as the plain read path would.
  const TBytes data = Pattern(10000);
  const auto log = std::make_shared<TRecordingFile::TLog>();
  TReadAheadStream stream(std::make_unique<TRecordingFile>(data, 0, log), {4, 4096});
  // As the digest begins: the size it reads by, and where it starts.
  ASSERT_EQ(stream.Size(), 0);
  ASSERT_EQ(stream.Position(), 0);
  std::vector<std::uint8_t> buffer(300);
  std::int64_t total = 0;
  for (const std::int64_t piece : {300, 17, 1, 250}) {
    const std::int64_t delivered = stream.Read(buffer.data(), piece);
    ASSERT_EQ(delivered, piece);
    EXPECT_EQ(std::memcmp(buffer.data(), data.data() + total, std::size_t(piece)), 0);
    total += delivered;
  }
  EXPECT_EQ(log->Copy(), (std::vector<std::int64_t>{300, 17, 1, 250}));
}

TEST(ReadAhead, AnEndHandedOnIsFollowedByNoInnerReadUntilTheCallerAsksAgain) {
  // The end of a pipe or a failed read may be followed by more; the next inner read is the
  // caller's, made when it reads again, never one made on its own behind the caller's back.
  for (const std::int64_t size : {std::int64_t(1000), std::int64_t(0)}) {
    SCOPED_TRACE("announced size " + std::to_string(size));
    const auto log = std::make_shared<TRecordingFile::TLog>();
    TReadAheadStream stream(std::make_unique<TRecordingFile>(Pattern(1000), size, log), {4, 4096});
    std::vector<std::uint8_t> buffer(4096);
    ASSERT_EQ(stream.Read(buffer.data(), 4096), 1000);
    ASSERT_EQ(stream.Read(buffer.data(), 4096), 0);
    const std::size_t atTheEnd = log->Copy().size();
    // The reader wakes for a question, and has time to read on its own after it.
    EXPECT_EQ(stream.Position(), 1000);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(log->Copy().size(), atTheEnd);
    ASSERT_EQ(stream.Read(buffer.data(), 4096), 0);
    EXPECT_EQ(log->Copy().size(), atTheEnd + 1);
  }
}

} // namespace
