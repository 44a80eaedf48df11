// The archive's check as the user watches it, through the fake platform: nothing on a quick
// check, progress that only moves forward to 100 % on a long one, and a cancel at any point
// that ends the launch with nothing asked and nothing started.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "FakeLauncherPlatform.h"
#include "FaultyStream.h"
#include "IdHashMessageDigest.h"
#include "LaunchSequence.h"
#include "ProgressPacer.h"

namespace {

using std::chrono::milliseconds;

const String Archive(DataArchivePath);

// Several 256 KiB reads and a tail, so there is a first, a middle and a last read.
TBytes LongArchive() {
  TBytes content(std::size_t(17) * 256 * 1024 + 100);
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = std::uint8_t(i * 37 + i / 4099);
  return content;
}

String DigestOf(const TBytes& AContent) {
  TIdHashMessageDigest5 md5;
  return md5.HashBytesAsHex(AContent);
}

struct LaunchRun {
  FakeLauncherPlatform Platform;
  int ExitCode = -1;
};

// Runs the launch over LongArchive(), pinned to its digest or not.
void RunLaunch(LaunchRun& ARun, bool AMatching) {
  const TBytes content = LongArchive();
  ARun.Platform.Files[Archive] = content;
  ARun.Platform.Answer = TQuestionAnswer::Yes;
  ARun.ExitCode =
      RunLaunchSequence(ARun.Platform, AMatching ? DigestOf(content) : String(32, u'0'));
}

std::size_t ReadsOfALongArchive() {
  LaunchRun run;
  RunLaunch(run, true);
  return run.Platform.Checks.at(0).Advances.size();
}

TEST(CheckProgress, QuickCheckShowsNothing) {
  for (const bool matching : {true, false}) {
    LaunchRun run;
    run.Platform.ReadTime = milliseconds(1);
    RunLaunch(run, matching);
    EXPECT_EQ(run.ExitCode, 0);
    ASSERT_EQ(run.Platform.Checks.size(), 1u);
    const CheckRecord& check = run.Platform.Checks[0];
    EXPECT_EQ(check.Total, std::int64_t(LongArchive().size()));
    EXPECT_EQ(check.Shown, std::vector<int>{}) << "a quick check showed its progress";
    EXPECT_TRUE(check.Ended);
    EXPECT_EQ(run.Platform.Questions.size(), matching ? 0u : 1u);
    EXPECT_EQ(run.Platform.ShellRequests.size(), 1u);
  }
}

TEST(CheckProgress, LongCheckShowsProgressForwardTo100AndIsGoneBeforeWhatFollows) {
  for (const bool matching : {true, false}) {
    LaunchRun run;
    run.Platform.ReadTime = milliseconds(100);
    RunLaunch(run, matching);
    EXPECT_EQ(run.ExitCode, 0);
    const CheckRecord& check = run.Platform.Checks.at(0);
    // The bytes read, from the first read to the whole archive.
    ASSERT_FALSE(check.Advances.empty());
    EXPECT_TRUE(std::is_sorted(check.Advances.begin(), check.Advances.end()));
    EXPECT_EQ(check.Advances.back(), check.Total);
    // Nothing for the first half second, then only forward, up to 100 %.
    ASSERT_FALSE(check.Shown.empty());
    EXPECT_LT(check.Shown.size(), check.Advances.size() - 3);
    EXPECT_TRUE(std::adjacent_find(check.Shown.begin(), check.Shown.end(),
                                   std::greater_equal<int>()) == check.Shown.end())
        << "the progress ran backwards or stood still on the screen";
    EXPECT_EQ(check.Shown.back(), 100);
    EXPECT_TRUE(check.Ended);
    EXPECT_TRUE(run.Platform.ProgressGoneBeforeQuestion);
    EXPECT_TRUE(run.Platform.ProgressGoneBeforeStart);
    EXPECT_EQ(run.Platform.Questions.size(), matching ? 0u : 1u);
    EXPECT_EQ(run.Platform.ShellRequests.size(), 1u);
  }
}

enum class CancelPoint { FirstRead, Middle, LastRead };

class CancelledCheck : public testing::TestWithParam<std::tuple<CancelPoint, bool>> {};

TEST_P(CancelledCheck, EndsWithNothingAskedOrStartedAndStopsReadingAtOnce) {
  const auto [point, matching] = GetParam();
  const std::size_t reads = ReadsOfALongArchive();
  ASSERT_GT(reads, 4u);
  const std::size_t at = point == CancelPoint::FirstRead ? 0
                         : point == CancelPoint::Middle  ? reads / 2
                                                         : reads - 1;
  LaunchRun run;
  run.Platform.ReadTime = milliseconds(100);
  run.Platform.CancelAt = at;
  RunLaunch(run, matching);

  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(run.Platform.Questions.empty());
  EXPECT_TRUE(run.Platform.ShellRequests.empty());
  const CheckRecord& check = run.Platform.Checks.at(0);
  EXPECT_EQ(check.Advances.size(), at + 1) << "reading went on after the cancel";
  EXPECT_TRUE(check.Ended);
}

std::string CancelName(const testing::TestParamInfo<std::tuple<CancelPoint, bool>>& AInfo) {
  static const char* const Points[] = {"FirstRead", "Middle", "LastRead"};
  return std::string(Points[int(std::get<0>(AInfo.param))]) +
         (std::get<1>(AInfo.param) ? "Matching" : "Mismatch");
}

INSTANTIATE_TEST_SUITE_P(Points, CancelledCheck,
                         testing::Combine(testing::Values(CancelPoint::FirstRead,
                                                          CancelPoint::Middle,
                                                          CancelPoint::LastRead),
                                          testing::Bool()),
                         CancelName);

TEST(CheckProgress, ReadErrorWithTheProgressShownStillRaisesEReadError) {
  FakeLauncherPlatform platform;
  const TBytes content = LongArchive();
  platform.Files[Archive] = content;
  platform.Answer = TQuestionAnswer::Yes;
  platform.ReadTime = milliseconds(200);
  platform.StreamFactory = [](const TBytes& AContent) -> std::unique_ptr<TStream> {
    auto inner = std::make_unique<TMemoryStream>();
    WriteBytesToStream(*inner, AContent);
    inner->SetPosition(0);
    return std::make_unique<TFaultyStream>(std::move(inner), std::int64_t(AContent.size() / 2));
  };
  EXPECT_THROW(RunLaunchSequence(platform, DigestOf(content)), EReadError);
  const CheckRecord& check = platform.Checks.at(0);
  EXPECT_FALSE(check.Shown.empty()) << "the progress was not on the screen at the read error";
  EXPECT_TRUE(check.Ended);
  EXPECT_TRUE(platform.Questions.empty());
  EXPECT_TRUE(platform.ShellRequests.empty());
}

// A stream whose first read waits until the test lets it go, or until 20 s have passed: a read
// that stalls.
class StalledStream final : public TMemoryStream {
public:
  struct Gate {
    std::mutex Lock;
    std::condition_variable Opened;
    bool Open = false;
  };
  explicit StalledStream(std::shared_ptr<Gate> AGate) : FGate(std::move(AGate)) {}
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    std::unique_lock lock(FGate->Lock);
    FGate->Opened.wait_for(lock, std::chrono::seconds(20), [&] { return FGate->Open; });
    FGate->Open = true;
    lock.unlock();
    return TMemoryStream::Read(ABuffer, ACount);
  }

private:
  std::shared_ptr<Gate> FGate;
};

TEST(CheckProgress, AStalledReadShowsTheProgressOnTimeAndACancelThereDoesNotWaitForIt) {
  const auto gate = std::make_shared<StalledStream::Gate>();
  FakeLauncherPlatform platform;
  const TBytes content = LongArchive();
  platform.Files[Archive] = content;
  platform.Answer = TQuestionAnswer::Yes;
  // Cancelled a second into the stall, by the waits' own time.
  platform.CancelAtWait = int(std::chrono::seconds(1) / TReadAheadStream::WaitSlice);
  platform.StreamFactory = [gate](const TBytes& AContent) -> std::unique_ptr<TStream> {
    auto stream = std::make_unique<StalledStream>(gate);
    WriteBytesToStream(*stream, AContent);
    stream->SetPosition(0);
    return stream;
  };
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(RunLaunchSequence(platform, DigestOf(content)), 0);
  const auto took = std::chrono::steady_clock::now() - began;
  {
    const std::lock_guard lock(gate->Lock);
    gate->Open = true;
  }
  gate->Opened.notify_all();
  const CheckRecord& check = platform.Checks.at(0);
  // Shown half a second into the stall with no byte read, then cancelled there.
  EXPECT_EQ(check.Shown, std::vector<int>{0});
  EXPECT_TRUE(check.Advances.empty()) << "a read returned during the stall";
  EXPECT_EQ(check.Waits, *platform.CancelAtWait);
  EXPECT_TRUE(check.Ended);
  EXPECT_TRUE(platform.Questions.empty());
  EXPECT_TRUE(platform.ShellRequests.empty());
  EXPECT_LT(took, std::chrono::seconds(15)) << "the cancel waited for the stalled read";
}

TEST(CheckProgress, DigestIsTheSameWithTheProgressWatching) {
  // The stream between the archive and the digest changes nothing that is digested.
  LaunchRun run;
  run.Platform.ReadTime = milliseconds(100);
  RunLaunch(run, true);
  EXPECT_TRUE(run.Platform.Questions.empty());
  EXPECT_EQ(HashFileAsHex(run.Platform, Archive), DigestOf(LongArchive()));
}

// An archive whose system reports a size below its content (0 as a /proc file does, or short by
// a byte), read to its end after its size: the whole content digested, and the figures still
// only forward and never past the total the check began with. A size of 0 tells nothing of the
// length: the progress is shown without a figure, never as 100 % from the start.
class UnderstatedStream final : public TMemoryStream {
public:
  explicit UnderstatedStream(std::int64_t ASize) : FSize(ASize) {}
  std::int64_t Size() override { return FSize; }

private:
  std::int64_t FSize;
};

TEST(CheckProgress, ArchiveLargerThanItsSizeIsDigestedWholeWithTheProgressForwardToItsTotal) {
  const TBytes content = LongArchive();
  for (const std::int64_t size :
       {std::int64_t(0), std::int64_t(content.size()) - 1, std::int64_t(content.size()) / 2}) {
    SCOPED_TRACE(size);
    FakeLauncherPlatform platform;
    platform.Files[Archive] = content;
    platform.ReadTime = milliseconds(100);
    platform.StreamFactory = [size](const TBytes& AContent) -> std::unique_ptr<TStream> {
      auto stream = std::make_unique<UnderstatedStream>(size);
      WriteBytesToStream(*stream, AContent);
      stream->SetPosition(0);
      return stream;
    };
    EXPECT_EQ(HashFileAsHex(platform, Archive), DigestOf(content));
    const CheckRecord& check = platform.Checks.at(0);
    EXPECT_EQ(check.Total, size);
    ASSERT_FALSE(check.Advances.empty());
    EXPECT_TRUE(std::is_sorted(check.Advances.begin(), check.Advances.end()))
        << "the progress went back when the archive was read again";
    EXPECT_EQ(check.Advances.back(), size) << "the progress did not end at its total";
    if (size == 0) {
      EXPECT_EQ(check.Shown, std::vector<int>{TProgressPacer::NoFigure});
    } else {
      ASSERT_FALSE(check.Shown.empty());
      EXPECT_GE(check.Shown.front(), 0);
      EXPECT_LE(check.Shown.back(), 100);
    }
    EXPECT_TRUE(check.Ended);
  }
}

// The pacer on its own: the delay, the interval and the figures at the ends of the range.
TEST(ProgressPacer, ShowsNothingBeforeTheDelayThenForwardFiguresAtMostOncePerInterval) {
  const TProgressPacer::Clock::time_point start{};
  TProgressPacer pacer(1000, 100, start, milliseconds(250));
  EXPECT_FALSE(pacer.Due(500, start + ProgressDelay - milliseconds(1)));
  EXPECT_FALSE(pacer.Shown());
  EXPECT_EQ(pacer.Due(500, start + ProgressDelay), 50);
  EXPECT_TRUE(pacer.Shown());
  EXPECT_FALSE(pacer.Due(600, start + ProgressDelay + milliseconds(249)));
  EXPECT_EQ(pacer.Due(600, start + ProgressDelay + milliseconds(250)), 60);
  // The same figure, or a smaller one, is never given again.
  EXPECT_FALSE(pacer.Due(600, start + milliseconds(2000)));
  EXPECT_FALSE(pacer.Due(100, start + milliseconds(3000)));
  EXPECT_EQ(pacer.Due(1000, start + milliseconds(4000)), 100);
}

TEST(ProgressPacer, FiguresAtTheEndsOfTheRange) {
  const TProgressPacer::Clock::time_point late =
      TProgressPacer::Clock::time_point{} + ProgressDelay;
  struct Figure {
    std::int64_t Total, Done;
    int Scale, Expected;
  };
  const Figure figures[] = {
      {std::int64_t(1) << 62, std::int64_t(1) << 61, 1000, 500}, // no overflow
      {INT64_MAX, INT64_MAX, 100, 100},                          // the largest file
      {3, 5, 100, 100},                                          // more than announced
      {1000, 9, 100, 0},                                         // rounded down
  };
  for (const Figure& f : figures) {
    TProgressPacer pacer(f.Total, f.Scale, {}, {});
    EXPECT_EQ(pacer.Due(f.Done, late), f.Expected) << f.Total << " " << f.Done;
  }
}

// A check of unknown length (a total of 0, which a file whose system tells no size reports, or
// less): once the delay has passed, shown once without a figure, whatever is read after.
TEST(ProgressPacer, UnknownLengthShownOnceWithoutAFigure) {
  const TProgressPacer::Clock::time_point start{};
  for (const std::int64_t total : {std::int64_t(0), std::int64_t(-1)}) {
    SCOPED_TRACE(total);
    TProgressPacer pacer(total, 100, start, milliseconds(250));
    EXPECT_FALSE(pacer.Due(1000, start + ProgressDelay - milliseconds(1)));
    EXPECT_EQ(pacer.Due(1000, start + ProgressDelay), TProgressPacer::NoFigure);
    EXPECT_TRUE(pacer.Shown());
    for (const std::int64_t done : {std::int64_t(2000), std::int64_t(1) << 40, INT64_MAX})
      EXPECT_FALSE(pacer.Due(done, start + std::chrono::hours(1))) << done;
  }
}

} // namespace
