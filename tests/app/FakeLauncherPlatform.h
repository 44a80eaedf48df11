// The launch sequence's platform in memory: files, the answer to the question, and a record
// of everything asked of it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "Exceptions.h"
#include "LauncherPlatform.h"
#include "MemoryStream.h"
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

  std::vector<String> ExistenceTests;
  std::vector<String> Opened;
  std::vector<QuestionRecord> Questions;
  std::vector<ShellRequestRecord> ShellRequests;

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

  TQuestionAnswer Ask(const String& ACaption, const String& AText) override {
    Questions.push_back({ACaption, AText});
    return Answer;
  }

  void ShellRequest(const String& AVerb, const String& AFile, const String& AParameters,
                    int AShowCmd) override {
    ShellRequests.push_back({AVerb, AFile, AParameters, AShowCmd});
  }

private:
  static bool Contains(const std::vector<String>& AList, const String& AItem) {
    for (const String& item : AList)
      if (item == AItem) return true;
    return false;
  }
};
