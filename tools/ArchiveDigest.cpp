#include "ArchiveDigest.h"

#include "Exceptions.h"
#include "FileDigest.h"
#include "IdHashMessageDigest.h"
#include "OutputLines.h"
#include "ReadAhead.h"

namespace {

const String HelpText =
    u"Usage: archive-digest [--md4] FILE...\n"
    u"Prints the MD5 digest of each FILE as the launcher computes it, one line per file:\n"
    u"32 uppercase hexadecimal digits, two spaces, the file name as given. As md5sum does,\n"
    u"a name with a backslash or a line break in it is written with \\\\, \\n and \\r, and its\n"
    u"line starts with a backslash.\n"
    u"\n"
    u"  --md4   MD4 instead of MD5\n"
    u"  --help  this text\n"
    u"  --      every later argument is a file name\n"
    u"  -       standard input; read in place when it is a file, otherwise (a pipe, a\n"
    u"          terminal) read to its end through a fixed-size buffer\n"
    u"\n"
    u"A named pipe, \"<(...)\" in the shell included, is read to its end (its open waits for\n"
    u"a writer). A device, a socket or a folder is not digested.\n"
    u"A file that cannot be read gets one line on standard error, escaped the same way, and\n"
    u"the others are still digested. A file that changes while it is read is not digested\n"
    u"either, nor, where writers can be shut out, one open for writing elsewhere. A file that\n"
    u"has more than the size its system reports (one of /proc) is read to its end.\n"
    u"Exit code: 0 when every file was digested, 1 when one could not be read or the output\n"
    u"could not be written (\"write error\" on standard error), 2 for a wrong command line.\n";

const String UsageHint = u"Try 'archive-digest --help'.\n";

// A file by its size (or to its end when it has more), exactly as the launcher digests the
// archive; a pipe to its end, in constant memory.
String DigestOf(TIdHashMessageDigest4& AHash, const String& AFile, TToolConsole& AConsole) {
  TToolInput input = AFile == u"-" ? AConsole.OpenStandardInput() : OpenToolInput(AFile);
  if (!input.Sized) return AHash.HashStreamToEndAsHex(*input.Stream);
  // Read ahead by a thread of its own, as the launcher reads the archive: a slow disk and the
  // digest overlap.
  TReadAheadStream file(std::move(input.Stream));
  return HashFileStreamAsHex(AHash, file, file);
}

int RunWritingChecked(const std::vector<String>& AArgs, TToolConsole& AConsole) {
  const TIdHashClass* hashClass = &TIdHashMessageDigest5::ClassType;
  std::vector<String> files;
  bool optionsEnded = false;
  for (const String& arg : AArgs) {
    if (optionsEnded || arg == u"-" || !arg.starts_with(u'-')) {
      files.push_back(arg);
    } else if (arg == u"--") {
      optionsEnded = true;
    } else if (arg == u"--md4") {
      hashClass = &TIdHashMessageDigest4::ClassType;
    } else if (arg == u"--help") {
      AConsole.WriteOut(HelpText);
      return adeOk;
    } else {
      AConsole.WriteErr(ErrorLine(u"unknown option '" + arg + u"'") + UsageHint);
      return adeUsage;
    }
  }
  if (files.empty()) {
    AConsole.WriteErr(ErrorLine(u"no file given") + UsageHint);
    return adeUsage;
  }

  const std::unique_ptr<TIdHash> created = hashClass->Create();
  // Both classes are MD4's block scheme, which also digests a stream to its end.
  auto* hash = dynamic_cast<TIdHashMessageDigest4*>(created.get());
  int exitCode = adeOk;
  for (const String& file : files) {
    String digest;
    try {
      digest = DigestOf(*hash, file, AConsole);
    } catch (const EStreamError& failure) {
      // Open and read failures belong to this file alone; the other files are still digested.
      AConsole.WriteErr(ErrorLine(file + u": " + failure.Message()));
      exitCode = adeFileFailed;
      continue;
    }
    AConsole.WriteOut(DigestLine(digest, file));
  }
  return exitCode;
}

} // namespace

int RunArchiveDigest(const std::vector<String>& AArgs, TToolConsole& AConsole) {
  try {
    const int exitCode = RunWritingChecked(AArgs, AConsole);
    AConsole.CloseOut();
    return exitCode;
  } catch (const EWriteError& failure) {
    // A digest that may not have arrived must not look like one that did. The remaining files
    // are left: their lines could not be trusted to arrive either.
    try {
      AConsole.WriteErr(ErrorLine(u"write error: " + failure.Message()));
    } catch (const EWriteError&) {
      // Standard error failed as well: the exit code is all that is left to tell it.
    }
    return adeWriteFailed;
  }
}
