// The launch sequence's platform in memory: files, the answer to the question, and a record
// of everything asked of it.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "Exceptions.h"
#include "LauncherPlatform.h"
#include "MemoryStream.h"
#include "ProgressPacer.h"
#include "ReadAhead.h"
#include "StreamBytes.h"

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

// Time passes only by the reads: each Advance comes ReadTime after the one before.
class FakeCheckProgress final : public TCheckProgress {
public:
  FakeCheckProgress(CheckRecord& ARecord, std::chrono::milliseconds AReadTime,
                    std::optional<std::size_t> ACancelAt, std::optional<int> ACancelAtWait)
      : FRecord(ARecord), FReadTime(AReadTime), FCancelAt(ACancelAt), FCancelAtWait(ACancelAtWait),
        FPacer(ARecord.Total, 100, {}, {}) {}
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
  TProgressPacer::Clock::time_point FNow{};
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
    return Files.contains(AFileName) || Contains(Locked, AFileName);
  }

  std::unique_ptr<TStream> OpenFile(const String& AFileName) override {
    Opened.push_back(AFileName);
    if (Contains(Locked, AFileName) || !Files.contains(AFileName)) {
      throw EFOpenError(u"Cannot open file \"C:\\Game\\" + AFileName +
                        u"\". The process cannot access the file because it is being used by "
                        u"another process");
    }
    const TBytes& content = Files.at(AFileName);
    if (StreamFactory) return StreamFactory(content);
    auto stream = std::make_unique<TMemoryStream>();
    WriteBytesToStream(*stream, content);
    stream->SetPosition(0);
    return stream;
  }

  std::unique_ptr<TCheckProgress> BeginCheck(std::int64_t ATotal) override {
    Checks.push_back({ATotal, {}, {}, 0, false});
    return std::make_unique<FakeCheckProgress>(Checks.back(), ReadTime, CancelAt, CancelAtWait);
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
