// The launcher's matching path end to end on a warm archive, three ways, interleaved:
//   direct  the digest as the launcher took it before it showed progress (file stream, MD5);
//   quiet   the launch sequence on the real platform, its progress never shown;
//   shown   the launch sequence on the real platform, its progress shown after half a second
//           (the window on Windows; the line on Linux when standard error is a terminal).
// The game is not started: the shell request is only counted.
//   launch-benchmark [RUNS]   (in a folder with Data/English.big, as the launcher is)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "IdHashMessageDigest.h"
#include "LaunchSequence.h"
#include "RecordingPlatform.h"

namespace {

// A progress that shows nothing, ever.
class TQuietProgress final : public TCheckProgress {
public:
  bool Advance(std::int64_t) override { return true; }
};

double Seconds(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

// Time spent in the platform's progress, by part: its Advance calls, and its end.
double InAdvance = 0, InEnd = 0, LongestAdvance = 0;

class TTimedProgress final : public TCheckProgress {
public:
  explicit TTimedProgress(std::unique_ptr<TCheckProgress> AInner) : FInner(std::move(AInner)) {}
  ~TTimedProgress() override {
    const auto start = std::chrono::steady_clock::now();
    FInner.reset();
    InEnd += Seconds(start);
  }
  bool Advance(std::int64_t ADone) override {
    const auto start = std::chrono::steady_clock::now();
    const bool going = FInner->Advance(ADone);
    InAdvance += Seconds(start);
    LongestAdvance = std::max(LongestAdvance, Seconds(start));
    return going;
  }

private:
  std::unique_ptr<TCheckProgress> FInner;
};

// The real platform, without the question or the game's start; its progress shown or not.
class TBenchPlatform final : public LauncherPlatform {
public:
  TBenchPlatform(LauncherPlatform& AReal, bool AShown) : FReal(AReal), FShown(AShown) {}
  int Starts = 0;

  bool FileExists(const String& AFileName) override { return FReal.FileExists(AFileName); }
  std::unique_ptr<TStream> OpenFile(const String& AFileName) override {
    return FReal.OpenFile(AFileName);
  }
  std::unique_ptr<TCheckProgress> BeginCheck(std::int64_t ATotal) override {
    if (FShown) return std::make_unique<TTimedProgress>(FReal.BeginCheck(ATotal));
    return std::make_unique<TQuietProgress>();
  }
  TQuestionAnswer Ask(const String&, const String&) override { return TQuestionAnswer::No; }
  void ShellRequest(const String&, const String&, const String&, int) override { ++Starts; }

private:
  LauncherPlatform& FReal;
  bool FShown;
};

double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues[AValues.size() / 2];
}

} // namespace

int main(int AArgumentCount, char** AArguments) {
  const String archive(DataArchivePath);
  const int runs = AArgumentCount > 1 ? std::atoi(AArguments[1]) : 7;
  const std::unique_ptr<LauncherPlatform> real = MakeRealPlatform();

  // The digest the launcher is pinned to, and the archive warm in the cache.
  String digest;
  digest = TIdHashMessageDigest5().HashStreamAsHex(*real->OpenFile(archive));

  // The three ways take turns, each first in a third of the rounds, so that neither the order
  // nor a busy moment favours one.
  std::vector<double> times[3];
  for (int run = 0; run < runs; ++run) {
    for (int turn = 0; turn < 3; ++turn) {
      const int way = (run + turn) % 3;
      const auto start = std::chrono::steady_clock::now();
      if (way == 0) {
        TIdHashMessageDigest5 hasher;
        const std::unique_ptr<TStream> stream = real->OpenFile(archive);
        if (hasher.HashStreamAsHex(*stream) != digest) return 1;
      } else {
        TBenchPlatform platform(*real, way == 2);
        // The sequence looks for the archive by its fixed name in the current folder.
        RunLaunchSequence(platform, digest);
        if (platform.Starts != 1) return 1;
      }
      times[way].push_back(Seconds(start));
    }
  }
  const std::vector<double>&direct = times[0], &quiet = times[1], &shown = times[2];
  const double base = Median(direct);
  std::printf("runs %d, medians in seconds\n", runs);
  std::printf("direct %.3f\nquiet  %.3f  ratio %.3f\nshown  %.3f  ratio %.3f\n", base,
              Median(quiet), Median(quiet) / base, Median(shown), Median(shown) / base);
  std::printf("in the shown progress, per run: %.3f in its updates (the longest %.3f), %.3f in "
              "its end\n",
              InAdvance / runs, LongestAdvance, InEnd / runs);
  return 0;
}
