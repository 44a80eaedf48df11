#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ArchiveDigest.h"
#include "Exceptions.h"
#include "IdHashMessageDigest.h"
#include "MemoryStream.h"
#include "SpecialFiles.h"
#include "SystemError.h"

namespace {

namespace fs = std::filesystem;

constexpr char Md5Abc[] = "900150983CD24FB0D6963F7D28E17F72";
constexpr char Md5Empty[] = "D41D8CD98F00B204E9800998ECF8427E";
constexpr char Md5MessageDigest[] = "F96B697D7CB7938D525A2F31AAF161D0";
constexpr char Md4Abc[] = "A448017AAF21D8525FC10AE87AA6729D";
constexpr char Md4MessageDigest[] = "D9130A8164549FE818874806E1C7014B";

// A pipe's way of delivering: a few bytes per read, no size, no positions, a read error raised.
class TPipeLikeStream : public TStream {
public:
  TPipeLikeStream(std::string AData, std::int64_t AErrorAt)
      : FData(std::move(AData)), FErrorAt(AErrorAt) {}
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    if (FDelivered == FErrorAt) throw EReadError(u"Cannot read standard input. Input/output error");
    const auto count = std::min<std::int64_t>({ACount, 7, std::int64_t(FData.size()) - FDelivered});
    if (count <= 0) return 0;
    std::memcpy(ABuffer, FData.data() + FDelivered, std::size_t(count));
    FDelivered += count;
    return count;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override {
    throw EStreamError(u"Cannot seek in standard input. Illegal seek");
  }
  std::int64_t Size() override {
    throw EStreamError(u"Cannot get the size of standard input. Illegal seek");
  }

private:
  std::string FData;
  std::int64_t FErrorAt;
  std::int64_t FDelivered = 0;
};

// A file whose system reports a size of 0, or too small a one (procfs, some FUSE and
// network file systems): it delivers more than its size.
class TUnderSizedStream : public TMemoryStream {
public:
  explicit TUnderSizedStream(std::int64_t AReported) : FReported(AReported) {}
  std::int64_t Size() override { return FReported; }

private:
  std::int64_t FReported;
};

// Text as the real console writes it: on Linux a name goes out as the bytes it came as.
std::string AsWritten(const String& AText) {
#ifdef _WIN32
  return ToUtf8(AText);
#else
  return ToSystemBytes(AText);
#endif
}

// Captures both output streams; standard input is a given text (a file, or a pipe), or fails to
// be read. Writes and the close of the output can be made to fail, as on a full disk.
class TCapturingConsole : public TToolConsole {
public:
  std::string Out, Err, Stdin;
  bool StdinFails = false;
  bool StdinIsPipe = false;
  // With StdinIsPipe: a read error once this many bytes were delivered (-1: none).
  std::int64_t PipeErrorAt = -1;
  // A file reporting this size instead of its own (-1: its own).
  std::int64_t StdinReportedSize = -1;
  // The output's writes fail once this many succeeded (-1: never).
  int OutWritesBeforeFailure = -1;
  bool ErrFails = false;
  bool CloseFails = false;
  int Closes = 0;

  void WriteOut(const String& AText) override {
    if (Closes > 0) ADD_FAILURE() << "written after the close";
    if (OutWritesBeforeFailure == 0) throw EWriteError(u"No space left on device");
    if (OutWritesBeforeFailure > 0) --OutWritesBeforeFailure;
    Out += AsWritten(AText);
  }
  void WriteErr(const String& AText) override {
    if (ErrFails) throw EWriteError(u"Bad file descriptor");
    Err += AsWritten(AText);
  }
  void CloseOut() override {
    ++Closes;
    if (CloseFails) throw EWriteError(u"Input/output error");
  }
  TToolInput OpenStandardInput() override {
    if (StdinFails) throw EReadError(u"Cannot read standard input. Broken pipe");
    if (StdinIsPipe) return {std::make_unique<TPipeLikeStream>(Stdin, PipeErrorAt), false};
    auto stream = StdinReportedSize < 0 ? std::make_unique<TMemoryStream>()
                                        : std::make_unique<TUnderSizedStream>(StdinReportedSize);
    stream->WriteBuffer(Stdin.data(), std::int64_t(Stdin.size()));
    stream->SetPosition(0);
    return {std::move(stream), true};
  }
};

// Real files in a folder of the test's own; arguments name them relative to it.
class ArchiveDigestTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A folder of the case's own: cases, and the same case of another build, may run side by
    // side.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    FDir = fs::temp_directory_path() /
           ("archive-digest-" + name + "-" + std::to_string(std::random_device()()));
    fs::remove_all(FDir);
    fs::create_directories(FDir / "folder");
    Write("abc.txt", "abc");
    Write("empty.bin", "");
    Write("digest.txt", "message digest");
    Write("-dash.txt", "abc");
    Write(u8"Čeština.big", "message digest");
  }
  void TearDown() override { fs::remove_all(FDir); }

  void Write(const std::u8string& AName, const std::string& AContent) {
    std::ofstream(FDir / AName, std::ios::binary) << AContent;
  }
  void Write(const std::string& AName, const std::string& AContent) {
    Write(std::u8string(AName.begin(), AName.end()), AContent);
  }

  // A file argument is made a path into the folder; options and "-" stay as they are.
  String Arg(const std::string& AArg) const {
    if (AArg == "-" || (AArg.starts_with("--") && !AArg.ends_with(".txt"))) return FromUtf8(AArg);
    const std::u8string name(AArg.begin(), AArg.end());
    return (FDir / name).u16string();
  }
  // A name as an error line shows it (a Windows path has backslashes, so it is escaped).
  std::string Shown(const std::string& AArg) const {
    return Escaped(AArg == "-" ? AArg : ToUtf8(Arg(AArg)));
  }
  // As md5sum writes a name: a backslash as "\\", a line break as "\n" or "\r".
  static std::string Escaped(const std::string& AText) {
    std::string escaped;
    for (const char c : AText)
      escaped += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    return escaped;
  }
  // A digest line as md5sum writes it (a Windows path has backslashes, so its line is escaped).
  std::string Line(const std::string& ADigest, const std::string& AArg) const {
    return DigestLine(ADigest, AArg == "-" ? AArg : ToUtf8(Arg(AArg)));
  }
  static std::string DigestLine(const std::string& ADigest, const std::string& AName) {
    const std::string name = Escaped(AName);
    return (name == AName ? "" : "\\") + ADigest + "  " + name + "\n";
  }

  fs::path FDir;
};

struct TLine {
  const char* Digest;
  std::string File;
};

struct TCase {
  const char* Name;
  std::vector<std::string> Args;
  std::vector<TLine> Out;
  // Files expected to get an error line, each with a fragment of its reason.
  std::vector<std::pair<std::string, std::string>> Failed;
  int ExitCode;
};

const std::string Czech = reinterpret_cast<const char*>(u8"Čeština.big");

const TCase Cases[] = {
    {"one file", {"abc.txt"}, {{Md5Abc, "abc.txt"}}, {}, adeOk},
    {"files in the order given",
     {"digest.txt", "empty.bin", "abc.txt"},
     {{Md5MessageDigest, "digest.txt"}, {Md5Empty, "empty.bin"}, {Md5Abc, "abc.txt"}},
     {},
     adeOk},
    {"czech file name", {Czech}, {{Md5MessageDigest, Czech}}, {}, adeOk},
    {"md4",
     {"--md4", "abc.txt", "digest.txt"},
     {{Md4Abc, "abc.txt"}, {Md4MessageDigest, "digest.txt"}},
     {},
     adeOk},
    {"md4 after the files", {"abc.txt", "--md4"}, {{Md4Abc, "abc.txt"}}, {}, adeOk},
    {"standard input", {"-", "abc.txt"}, {{Md5MessageDigest, "-"}, {Md5Abc, "abc.txt"}}, {}, adeOk},
    {"a missing file among good ones",
     {"abc.txt", "missing.big", "digest.txt"},
     {{Md5Abc, "abc.txt"}, {Md5MessageDigest, "digest.txt"}},
     {{"missing.big", "Cannot open file"}},
     adeFileFailed},
    {"a folder",
     {"folder", "abc.txt"},
     {{Md5Abc, "abc.txt"}},
     {{"folder", "Cannot open file"}},
     adeFileFailed},
    {"every file missing",
     {"missing.big", "gone.big"},
     {},
     {{"missing.big", "Cannot open file"}, {"gone.big", "Cannot open file"}},
     adeFileFailed},
    {"a file after --",
     {"--", "-dash.txt", "--md4"},
     {{Md5Abc, "-dash.txt"}},
     {{"--md4", "Cannot open file"}},
     adeFileFailed},
};

class ArchiveDigestCases : public ArchiveDigestTest, public ::testing::WithParamInterface<TCase> {};

TEST_P(ArchiveDigestCases, PrintsOneLinePerFileAndAnErrorPerUnreadableFile) {
  const TCase& c = GetParam();
  TCapturingConsole console;
  console.Stdin = "message digest";
  std::vector<String> args;
  for (const std::string& arg : c.Args)
    args.push_back(Arg(arg));

  EXPECT_EQ(RunArchiveDigest(args, console), c.ExitCode);

  std::string expectedOut;
  for (const TLine& line : c.Out)
    expectedOut += Line(line.Digest, line.File);
  EXPECT_EQ(console.Out, expectedOut);
  EXPECT_EQ(console.Closes, 1);

  std::vector<std::string> errLines;
  std::istringstream err(console.Err);
  for (std::string line; std::getline(err, line);)
    errLines.push_back(line);
  ASSERT_EQ(errLines.size(), c.Failed.size()) << console.Err;
  for (std::size_t i = 0; i < c.Failed.size(); ++i) {
    const std::string prefix = "archive-digest: " + Shown(c.Failed[i].first) + ": ";
    EXPECT_TRUE(errLines[i].starts_with(prefix)) << errLines[i];
    EXPECT_NE(errLines[i].find(c.Failed[i].second), std::string::npos) << errLines[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveDigestCases, ::testing::ValuesIn(Cases),
                         [](const auto& AInfo) {
                           std::string name = AInfo.param.Name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

struct TUsageCase {
  const char* Name;
  std::vector<String> Args;
  const char* ErrFragment;
};

const TUsageCase UsageCases[] = {
    {"no arguments", {}, "no file given"},
    {"only an option", {u"--md4"}, "no file given"},
    {"only the end of options", {u"--"}, "no file given"},
    {"unknown long option", {u"--sha1", u"abc.txt"}, "unknown option '--sha1'"},
    {"unknown short option", {u"-x"}, "unknown option '-x'"},
};

class ArchiveDigestUsage : public ::testing::TestWithParam<TUsageCase> {};

TEST_P(ArchiveDigestUsage, IsAUsageErrorThatDigestsNothing) {
  TCapturingConsole console;
  EXPECT_EQ(RunArchiveDigest(GetParam().Args, console), adeUsage);
  EXPECT_EQ(console.Out, "");
  EXPECT_NE(console.Err.find(GetParam().ErrFragment), std::string::npos) << console.Err;
  EXPECT_NE(console.Err.find("--help"), std::string::npos) << console.Err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveDigestUsage, ::testing::ValuesIn(UsageCases),
                         [](const auto& AInfo) {
                           std::string name = AInfo.param.Name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// What can stand at a file name besides a file or a folder: a pipe is digested to its end (the
// bytes its writer sent), a device or a socket gets an error line naming it and what it is, and
// the files around it are still digested.
struct TSpecialInputCase {
  TSpecialKind Kind;
  const char* Digest;   // of what the pipe's writer sends; nullptr: refused
  const char* Fragment; // of the error line
};

void PrintTo(const TSpecialInputCase& ACase, std::ostream* AOut) {
  *AOut << SpecialKindName(ACase.Kind);
}

const TSpecialInputCase SpecialInputCases[] = {
    {TSpecialKind::PipeWithWriter, Md5Abc, nullptr},
    {TSpecialKind::CharacterDevice, nullptr, "It is a character device, not a "},
    {TSpecialKind::BlockDevice, nullptr, "It is a block device, not a "},
    {TSpecialKind::Socket, nullptr, "It is a socket, not a "},
};

class ArchiveDigestSpecialInputs : public ArchiveDigestTest,
                                   public ::testing::WithParamInterface<TSpecialInputCase> {};

TEST_P(ArchiveDigestSpecialInputs, DigestedOrRefused) {
  const TSpecialInputCase& c = GetParam();
  const TDeadline deadline(60);
  const auto special = MakeSpecialFile(c.Kind, FDir / "special", "abc");
  if (!special) GTEST_SKIP() << "no such thing here";
  const std::string name = ToUtf8(special->Name());
  TCapturingConsole console;

  const int exitCode =
      RunArchiveDigest({Arg("digest.txt"), special->Name(), Arg("abc.txt")}, console);

  std::string expectedOut = Line(Md5MessageDigest, "digest.txt");
  if (c.Digest) expectedOut += DigestLine(c.Digest, name);
  expectedOut += Line(Md5Abc, "abc.txt");
  EXPECT_EQ(console.Out, expectedOut);
  if (c.Digest) {
    EXPECT_EQ(exitCode, adeOk);
    EXPECT_EQ(console.Err, "");
  } else {
    EXPECT_EQ(exitCode, adeFileFailed);
    const std::string prefix = "archive-digest: " + name + ": Cannot open file \"";
    EXPECT_TRUE(console.Err.starts_with(prefix)) << console.Err;
    EXPECT_NE(console.Err.find(c.Fragment), std::string::npos) << console.Err;
    EXPECT_EQ(std::count(console.Err.begin(), console.Err.end(), '\n'), 1) << console.Err;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArchiveDigestSpecialInputs, ::testing::ValuesIn(SpecialInputCases),
                         [](const auto& AInfo) {
                           return std::string(SpecialKindName(AInfo.param.Kind));
                         });

// A pipe longer than one read, from a writer of its own: the same digest as the bytes.
TEST_F(ArchiveDigestTest, LongPipeGivesTheDigestOfItsBytes) {
  std::string content;
  for (int i = 0; content.size() < 3 * 256 * 1024 + 65; ++i)
    content += "zorx czech launcher " + std::to_string(i) + "\n";
  const TDeadline deadline(60);
  const auto special = MakeSpecialFile(TSpecialKind::PipeWithWriter, FDir / "long", content);
  if (!special) GTEST_SKIP() << "no pipe with a writer here";
  TCapturingConsole console;
  EXPECT_EQ(RunArchiveDigest({special->Name()}, console), adeOk) << console.Err;
  EXPECT_EQ(console.Out, DigestLine(ToUtf8(TIdHashMessageDigest5().HashBytesAsHex(
                                        TBytes(content.begin(), content.end()))),
                                    ToUtf8(special->Name())));
}

TEST_F(ArchiveDigestTest, HelpExplainsAndDigestsNothing) {
  TCapturingConsole console;
  EXPECT_EQ(RunArchiveDigest({Arg("abc.txt"), u"--help"}, console), adeOk);
  EXPECT_TRUE(console.Out.starts_with("Usage: archive-digest [--md4] FILE...")) << console.Out;
  EXPECT_NE(console.Out.find("standard input"), std::string::npos);
  EXPECT_EQ(console.Out.find(Md5Abc), std::string::npos);
  EXPECT_EQ(console.Err, "");
}

// A file that delivers more than the size its system reports (procfs, some FUSE and
// network file systems report 0 or too small a size) is digested to its end, as md5sum does.
TEST_F(ArchiveDigestTest, StandardInputWithMoreThanItsSizeIsReadToItsEnd) {
  for (const std::int64_t reported : {0, 1, 64, 299999}) {
    TCapturingConsole console;
    for (int i = 0; console.Stdin.size() < 300000; ++i)
      console.Stdin += "zorx " + std::to_string(i) + "\n";
    console.StdinReportedSize = reported;
    const std::string expected =
        ToUtf8(TIdHashMessageDigest5().HashStringAsHex(FromUtf8(console.Stdin)));
    EXPECT_EQ(RunArchiveDigest({u"-"}, console), adeOk) << console.Err;
    EXPECT_EQ(console.Out, expected + "  -\n") << "reported size " << reported;
  }
}

TEST_F(ArchiveDigestTest, StandardInputFromAPipeIsReadToItsEnd) {
  TCapturingConsole console;
  console.StdinIsPipe = true;
  // Past one 256 KiB chunk, in pieces of 7 bytes.
  for (int i = 0; i < 20000; ++i)
    console.Stdin += "message digest";
  const std::string expected =
      ToUtf8(TIdHashMessageDigest5().HashStringAsHex(FromUtf8(console.Stdin)));
  EXPECT_EQ(RunArchiveDigest({u"-", Arg("abc.txt")}, console), adeOk);
  EXPECT_EQ(console.Out, expected + "  -\n" + Line(Md5Abc, "abc.txt"));
  EXPECT_EQ(console.Err, "");
}

TEST_F(ArchiveDigestTest, ReadErrorInAPipeIsOneFailedFileNeverADigest) {
  TCapturingConsole console;
  console.StdinIsPipe = true;
  console.Stdin = std::string(1000, 'x');
  console.PipeErrorAt = 700;
  EXPECT_EQ(RunArchiveDigest({u"-", Arg("abc.txt")}, console), adeFileFailed);
  EXPECT_EQ(console.Out, Line(Md5Abc, "abc.txt"));
  EXPECT_EQ(console.Err, "archive-digest: -: Cannot read standard input. Input/output error\n");
}

TEST_F(ArchiveDigestTest, UnreadableStandardInputIsOneFailedFile) {
  TCapturingConsole console;
  console.StdinFails = true;
  EXPECT_EQ(RunArchiveDigest({u"-", Arg("abc.txt")}, console), adeFileFailed);
  EXPECT_EQ(console.Out, Line(Md5Abc, "abc.txt"));
  EXPECT_EQ(console.Err, "archive-digest: -: Cannot read standard input. Broken pipe\n");
}

// A digest that may not have arrived must never look like one that did: a failed write of the
// output (or of an error line) ends the run with one write error line and exit code 1.
struct TWriteFailureCase {
  const char* Name;
  std::vector<std::string> Args;
  int OutWritesBeforeFailure;
  bool ErrFails;
  bool CloseFails;
  std::vector<TLine> Out; // what arrived before the failure
  const char* Err;        // the whole error output; nullptr: none could be written
};

const TWriteFailureCase WriteFailureCases[] = {
    {"the first line", {"abc.txt", "digest.txt"}, 0, false, false, {}, "No space left on device"},
    {"a later line",
     {"abc.txt", "digest.txt", "empty.bin"},
     1,
     false,
     false,
     {{Md5Abc, "abc.txt"}},
     "No space left on device"},
    {"the close", {"abc.txt"}, -1, false, true, {{Md5Abc, "abc.txt"}}, "Input/output error"},
    {"the help", {"--help"}, 0, false, false, {}, "No space left on device"},
    {"the output and the error stream", {"abc.txt"}, 0, true, false, {}, nullptr},
    {"an error line", {"missing.big", "abc.txt"}, -1, true, false, {}, nullptr},
};

class ArchiveDigestWriteFailure : public ArchiveDigestTest,
                                  public ::testing::WithParamInterface<TWriteFailureCase> {};

TEST_P(ArchiveDigestWriteFailure, EndsWithAWriteErrorAndExitCode1) {
  const TWriteFailureCase& c = GetParam();
  TCapturingConsole console;
  console.OutWritesBeforeFailure = c.OutWritesBeforeFailure;
  console.ErrFails = c.ErrFails;
  console.CloseFails = c.CloseFails;
  std::vector<String> args;
  for (const std::string& arg : c.Args)
    args.push_back(Arg(arg));

  EXPECT_EQ(RunArchiveDigest(args, console), 1);

  std::string expectedOut;
  for (const TLine& line : c.Out)
    expectedOut += Line(line.Digest, line.File);
  EXPECT_EQ(console.Out, expectedOut);
  EXPECT_EQ(console.Err, c.Err ? "archive-digest: write error: " + std::string(c.Err) + "\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveDigestWriteFailure, ::testing::ValuesIn(WriteFailureCases),
                         [](const auto& AInfo) {
                           std::string name = AInfo.param.Name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

#ifndef _WIN32
// Names only Linux has: a line break or a backslash in a file name is escaped as md5sum escapes
// it, so a name cannot forge a line; a name that is not UTF-8 opens that very file.
TEST_F(ArchiveDigestTest, NamesThatCouldForgeALineAreEscaped) {
  const std::string forged = "x\n00000000000000000000000000000000  English.big";
  Write(forged, "abc");
  Write("back\\slash.big", "message digest");
  Write("carriage\rreturn.big", "");
  TCapturingConsole console;
  EXPECT_EQ(
      RunArchiveDigest({Arg(forged), Arg("back\\slash.big"), Arg("carriage\rreturn.big")}, console),
      adeOk);
  const std::string dir = FDir.string() + "/";
  EXPECT_EQ(console.Out, "\\" + std::string(Md5Abc) + "  " + dir +
                             "x\\n00000000000000000000000000000000  English.big\n" + "\\" +
                             Md5MessageDigest + "  " + dir + "back\\\\slash.big\n" + "\\" +
                             Md5Empty + "  " + dir + "carriage\\rreturn.big\n");
  EXPECT_EQ(console.Err, "");

  // Where the names are not found (relative to another folder), one error line each, escaped
  // as a digest line's name is: no two names give one line (a backslash and an "n" are not a
  // line break).
  const std::string names[] = {forged, "x\\n00000000000000000000000000000000  English.big",
                               "back\\slash.big", "carriage\rreturn.big"};
  TCapturingConsole elsewhere;
  std::vector<String> args;
  std::string expected;
  for (const std::string& name : names) {
    args.push_back(FromUtf8(name));
    expected += "archive-digest: " + Escaped(name) + ": Cannot open file \"" +
                Escaped(ToUtf8(ExpandFileName(FromUtf8(name)))) + "\". " +
                ToUtf8(SysErrorMessage(ENOENT)) + "\n";
  }
  EXPECT_EQ(RunArchiveDigest(args, elsewhere), adeFileFailed);
  EXPECT_EQ(elsewhere.Err, expected);
}

TEST_F(ArchiveDigestTest, NamesThatAreNotUtf8OpenTheirOwnFile) {
  const std::string dir = FDir.string() + "/";
  const std::string names[] = {"bad\xFF.big", "bad\xEF\xBF\xBD.big",
                               "lat1-\xE8"
                               "e\xB9tina.big"};
  const std::string contents[] = {"abc", "message digest", ""};
  for (int i = 0; i < 3; ++i)
    std::ofstream(dir + names[i], std::ios::binary) << contents[i];
  TCapturingConsole console;
  EXPECT_EQ(RunArchiveDigest({FromSystemBytes(dir + names[0]), FromSystemBytes(dir + names[1]),
                              FromSystemBytes(dir + names[2])},
                             console),
            adeOk)
      << console.Err;
  EXPECT_EQ(console.Out, std::string(Md5Abc) + "  " + dir + names[0] + "\n" + Md5MessageDigest +
                             "  " + dir + names[1] + "\n" + Md5Empty + "  " + dir + names[2] +
                             "\n");
}
// A file of the process file system reports a size of 0: by its name, digested to its end.
TEST_F(ArchiveDigestTest, ProcessFileIsReadToItsEnd) {
  std::ifstream file("/proc/version", std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(file), {}};
  ASSERT_FALSE(content.empty());
  ASSERT_EQ(fs::file_size("/proc/version"), 0u);
  TCapturingConsole console;
  EXPECT_EQ(RunArchiveDigest({u"/proc/version", Arg("abc.txt")}, console), adeOk) << console.Err;
  EXPECT_EQ(console.Out,
            DigestLine(ToUtf8(TIdHashMessageDigest5().HashStringAsHex(FromUtf8(content))),
                       "/proc/version") +
                Line(Md5Abc, "abc.txt"));
}

// A read the system fails (a process's memory where nothing is mapped gives EIO): one error line
// with the system's reason, never the digest of the bytes before it.
TEST_F(ArchiveDigestTest, ReadErrorOfAFileNamesTheSystemsReason) {
  TCapturingConsole console;
  EXPECT_EQ(RunArchiveDigest({u"/proc/self/mem", Arg("abc.txt")}, console), adeFileFailed);
  EXPECT_EQ(console.Out, Line(Md5Abc, "abc.txt"));
  EXPECT_EQ(console.Err, "archive-digest: /proc/self/mem: Stream read error. " +
                             ToUtf8(SysErrorMessage(EIO)) + "\n");
}
#endif

} // namespace
