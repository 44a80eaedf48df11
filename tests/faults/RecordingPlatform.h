// The real platform for the file system, with the question and the shell request recorded and
// answered in memory: a fault test must neither wait for a user nor start anything.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "FakeLauncherPlatform.h"
#include "LauncherPlatform.h"

class TRecordingPlatform : public LauncherPlatform {
public:
  explicit TRecordingPlatform(LauncherPlatform& AReal) : FReal(AReal) {}

  TQuestionAnswer Answer = TQuestionAnswer::No;
  // Shows the question through the real platform instead, recording its answer.
  bool RealQuestion = false;
  std::vector<TQuestionAnswer> Answers;
  // Wraps every stream the real platform opens, e.g. in one that fails to read.
  std::function<std::unique_ptr<TStream>(std::unique_ptr<TStream>)> WrapStream;

  int Opens = 0;
  std::deque<CheckRecord> Checks;
  std::vector<QuestionRecord> Questions;
  std::vector<ShellRequestRecord> ShellRequests;

  bool FileExists(const String& AFileName) override { return FReal.FileExists(AFileName); }

  std::unique_ptr<TStream> OpenFile(const String& AFileName) override {
    ++Opens;
    std::unique_ptr<TStream> stream = FReal.OpenFile(AFileName);
    return WrapStream ? WrapStream(std::move(stream)) : std::move(stream);
  }

  // Records, never shows: a fault test has no user to watch or cancel.
  std::unique_ptr<TCheckProgress> BeginCheck(std::int64_t ATotal) override {
    Checks.push_back({ATotal, {}, {}, 0, false});
    return std::make_unique<FakeCheckProgress>(Checks.back(), std::chrono::milliseconds(0),
                                               std::nullopt, std::nullopt);
  }

  TQuestionAnswer Ask(const String& ACaption, const String& AText) override {
    Questions.push_back({ACaption, AText});
    Answers.push_back(RealQuestion ? FReal.Ask(ACaption, AText) : Answer);
    return Answers.back();
  }

  void ShellRequest(const String& AVerb, const String& AFile, const String& AParameters,
                    int AShowCmd) override {
    ShellRequests.push_back({AVerb, AFile, AParameters, AShowCmd});
  }

private:
  LauncherPlatform& FReal;
};

// The platform the launcher itself runs on here (PosixLauncherPlatform, or Win32LauncherPlatform
// with no owner window).
std::unique_ptr<LauncherPlatform> MakeRealPlatform();
