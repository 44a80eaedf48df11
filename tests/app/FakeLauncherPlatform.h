// The launch sequence's platform in memory: files, the answer to the question, and a record
// of everything asked of it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "Exceptions.h"
#include "LauncherPlatform.h"
#include "MemoryStream.h"
#include "ProgressPacer.h"
#include "ProgressStream.h"
#include "ReadAhead.h"
#include "StreamBytes.h"
#include "WaitedCall.h"

struct ShellRequestRecord {
  String Verb, File, Parameters;
  int ShowCmd = 0;
  bool operator==(const ShellRequestRecord&) const = default;
};

struct QuestionRecord {
  String Caption, Text;
  bool operator==(const QuestionRecord&) const = default;
};

// A check as the fake platform saw it: every Advance, the figures (percent) a real platform
// would have put on the screen, and whether its progress was still alive at each point.
struct CheckRecord {
  std::int64_t Total = 0;
  std::vector<std::int64_t> Advances;
  std::vector<int> Shown;
  // How often a read kept the check waiting for a slice of time.
  int Waits = 0;
  bool Ended = false;
};

// Where a call of the system stops until the test lets it go, as on a share that pauses: the
// calls that wait here own it with the test.
class FakeStallGate {
public:
  void Pass() {
    std::unique_lock lock(FLock);
    FOpened.wait(lock, [this] { return FOpen; });
  }
  void Open() {
    {
      const std::lock_guard lock(FLock);
      FOpen = true;
    }
    FOpened.notify_all();
  }

private:
  std::mutex FLock;
  std::condition_variable FOpened;
  bool FOpen = false;
};

// Time passes only by the reads: each Advance comes ReadTime after the one before. The progress
// goes on from APacer, which the waits before the check may have shown already.
class FakeCheckProgress final : public TCheckProgress {
public:
  FakeCheckProgress(CheckRecord& ARecord, std::chrono::milliseconds AReadTime,
                    std::optional<std::size_t> ACancelAt, std::optional<int> ACancelAtWait,
                    TProgressPacer APacer, TProgressPacer::Clock::time_point ANow = {})
      : FRecord(ARecord), FReadTime(AReadTime), FCancelAt(ACancelAt), FCancelAtWait(ACancelAtWait),
        FPacer(APacer), FNow(ANow) {
    FPacer.Begin(ARecord.Total);
  }
  // A check that begins with the launcher.
  FakeCheckProgress(CheckRecord& ARecord, std::chrono::milliseconds AReadTime,
                    std::optional<std::size_t> ACancelAt, std::optional<int> ACancelAtWait)
      : FakeCheckProgress(ARecord, AReadTime, ACancelAt, ACancelAtWait,
                          TProgressPacer(ARecord.Total, 100, {}, {})) {}
  ~FakeCheckProgress() override { FRecord.Ended = true; }

  bool Advance(std::int64_t ADone) override {
    FNow += FReadTime;
    FRecord.Advances.push_back(ADone);
    if (const std::optional<int> figure = FPacer.Due(ADone, FNow)) FRecord.Shown.push_back(*figure);
    return !Cancelled();
  }

  // A wait lasts its slice of real time; reads do not count it.
  bool Waiting(std::int64_t ADone) override {
    FNow += TReadAheadStream::WaitSlice;
    ++FRecord.Waits;
    if (const std::optional<int> figure = FPacer.Due(ADone, FNow)) FRecord.Shown.push_back(*figure);
    return !Cancelled();
  }

private:
  bool Cancelled() const {
    return (FCancelAt && FRecord.Advances.size() > *FCancelAt) ||
           (FCancelAtWait && FRecord.Waits >= *FCancelAtWait);
  }

  CheckRecord& FRecord;
  std::chrono::milliseconds FReadTime;
  std::optional<std::size_t> FCancelAt;
  std::optional<int> FCancelAtWait;
  TProgressPacer FPacer;
  TProgressPacer::Clock::time_point FNow;
};

class FakeLauncherPlatform : public LauncherPlatform {
public:
  // Entries by path: a file with its bytes, or a folder.
  std::map<String, TBytes> Files;
  std::vector<String> Folders;
  // Paths whose open fails as a file held open for writing by another process would.
  std::vector<String> Locked;
  // Replaces the stream of an opened file, e.g. with one that fails to read.
  std::function<std::unique_ptr<TStream>(const TBytes&)> StreamFactory;
  TQuestionAnswer Answer = TQuestionAnswer::No;
  // How long each read of a check takes, and the Advance (counted from 0) at which the user
  // cancels; never when empty.
  std::chrono::milliseconds ReadTime{1};
  std::optional<std::size_t> CancelAt;
  // The wait (counted from 1) at which the user cancels; never when empty.
  std::optional<int> CancelAtWait;

  // Which call of the system stalls until Gate opens: made by a thread of its own, as the real
  // platforms make the look-up and the open, the size by the read-ahead's reader.
  enum class TStall { None, LookUp, Open, Size } Stall = TStall::None;
  std::shared_ptr<FakeStallGate> Gate = std::make_shared<FakeStallGate>();
  // The wait before the check (counted from 1) at which the user cancels, or at which the gate
  // opens; never when empty.
  std::optional<int> CancelAtWaitBefore;
  std::optional<int> OpenGateAtWaitBefore;
  // The waits before the check, timed from the launcher's start; the wait at which the
  // progress showed, and what it showed.
  int WaitsBefore = 0;
  std::optional<int> ShownAtWaitBefore;
  std::vector<int> ShownBefore;

  std::vector<String> ExistenceTests;
  std::vector<String> Opened;
  // A deque: its records stay where the progress objects point.
  std::deque<CheckRecord> Checks;
  std::vector<QuestionRecord> Questions;
  std::vector<ShellRequestRecord> ShellRequests;
  // Whether every check's progress was gone when the question was asked or the game started.
  bool ProgressGoneBeforeQuestion = true;
  bool ProgressGoneBeforeStart = true;

  bool FileExists(const String& AFileName) override {
    ExistenceTests.push_back(AFileName);
    const bool exists = Files.contains(AFileName) || Contains(Locked, AFileName);
    if (Stall != TStall::LookUp) return exists;
    return CallWaited<bool>(
        [gate = Gate, exists] {
          gate->Pass();
          return exists;
        },
        [this] { WaitingOrCancelled(); }, TReadAheadStream::WaitSlice);
  }

  std::unique_ptr<TStream> OpenFile(const String& AFileName) override {
    if (Stall != TStall::Open) return Open(AFileName);
    return CallWaited<std::unique_ptr<TStream>>(
        [gate = Gate, stream = std::shared_ptr<TStream>(Open(AFileName))]() mutable {
          gate->Pass();
          return std::unique_ptr<TStream>(new TSharedStream(std::move(stream)));
        },
        [this] { WaitingOrCancelled(); }, TReadAheadStream::WaitSlice);
  }

  bool Waiting() override {
    FNow += TReadAheadStream::WaitSlice;
    ++WaitsBefore;
    if (const std::optional<int> figure = FPacer.Due(0, FNow)) {
      if (!ShownAtWaitBefore) ShownAtWaitBefore = WaitsBefore;
      ShownBefore.push_back(*figure);
    }
    if (OpenGateAtWaitBefore && WaitsBefore == *OpenGateAtWaitBefore) Gate->Open();
    return !CancelAtWaitBefore || WaitsBefore < *CancelAtWaitBefore;
  }

  std::unique_ptr<TStream> Open(const String& AFileName) {
    Opened.push_back(AFileName);
    if (Contains(Locked, AFileName) || !Files.contains(AFileName)) {
      throw EFOpenError(u"Cannot open file \"C:\\Game\\" + AFileName +
                        u"\". The process cannot access the file because it is being used by "
                        u"another process");
    }
    const TBytes& content = Files.at(AFileName);
    if (StreamFactory) return StreamFactory(content);
    if (Stall == TStall::Size) {
      auto stream = std::make_unique<TStallingSize>(Gate);
      WriteBytesToStream(*stream, content);
      stream->SetPosition(0);
      stream->Armed = true;
      return stream;
    }
    auto stream = std::make_unique<TMemoryStream>();
    WriteBytesToStream(*stream, content);
    stream->SetPosition(0);
    return stream;
  }

  std::unique_ptr<TCheckProgress> BeginCheck(std::int64_t ATotal) override {
    Checks.push_back({ATotal, {}, {}, 0, false});
    return std::make_unique<FakeCheckProgress>(Checks.back(), ReadTime, CancelAt, CancelAtWait,
                                               FPacer, FNow);
  }

  TQuestionAnswer Ask(const String& ACaption, const String& AText) override {
    ProgressGoneBeforeQuestion = ProgressGoneBeforeQuestion && AllChecksEnded();
    Questions.push_back({ACaption, AText});
    return Answer;
  }

  void ShellRequest(const String& AVerb, const String& AFile, const String& AParameters,
                    int AShowCmd) override {
    ProgressGoneBeforeStart = ProgressGoneBeforeStart && AllChecksEnded();
    ShellRequests.push_back({AVerb, AFile, AParameters, AShowCmd});
  }

private:
  // Timed from the launcher's start, as the real platforms' progress.
  TProgressPacer FPacer{0, 100, {}, {}};
  TProgressPacer::Clock::time_point FNow{};

  // A stream whose size is asked only once the gate opens.
  struct TStallingSize final : TMemoryStream {
    explicit TStallingSize(std::shared_ptr<FakeStallGate> AGate) : Gate(std::move(AGate)) {}
    std::int64_t Size() override {
      if (Armed) Gate->Pass();
      return TMemoryStream::Size();
    }
    std::shared_ptr<FakeStallGate> Gate;
    // Once filled: the platform's own writes ask the size too.
    bool Armed = false;
  };

  // An opened stream handed on by the thread that opened it.
  struct TSharedStream final : TStream {
    explicit TSharedStream(std::shared_ptr<TStream> AInner) : Inner(std::move(AInner)) {}
    std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
      return Inner->Read(ABuffer, ACount);
    }
    std::int64_t Write(const void* ABuffer, std::int64_t ACount) override {
      return Inner->Write(ABuffer, ACount);
    }
    std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
      return Inner->Seek(AOffset, AOrigin);
    }
    std::int64_t Size() override { return Inner->Size(); }
    std::shared_ptr<TStream> Inner;
  };

  void WaitingOrCancelled() {
    if (!Waiting()) throw ECheckCancelled(u"The check was cancelled");
  }

  bool AllChecksEnded() const {
    for (const CheckRecord& check : Checks)
      if (!check.Ended) return false;
    return true;
  }

  static bool Contains(const std::vector<String>& AList, const String& AItem) {
    for (const String& item : AList)
      if (item == AItem) return true;
    return false;
  }
};
