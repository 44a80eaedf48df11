#include "ArchiveDigest.h"

#include "Exceptions.h"
#include "IdHashMessageDigest.h"

namespace {

const String HelpText =
    u"Usage: archive-digest [--md4] FILE...\n"
    u"Prints the MD5 digest of each FILE as the launcher computes it, one line per file:\n"
    u"32 uppercase hexadecimal digits, two spaces, the file name as given.\n"
    u"\n"
    u"  --md4   MD4 instead of MD5\n"
    u"  --help  this text\n"
    u"  --      every later argument is a file name\n"
    u"  -       standard input; read in place when it is a file, otherwise (a pipe, a\n"
    u"          terminal) read to its end through a fixed-size buffer\n"
    u"\n"
    u"A named pipe, \"<(...)\" in the shell included, is read to its end (its open waits for\n"
    u"a writer). A device, a socket or a folder is not digested.\n"
    u"A file that cannot be read gets one line on standard error and the others are still\n"
    u"digested. Exit code: 0 when every file was digested, 1 when one could not be read,\n"
    u"2 for a wrong command line.\n";

const String UsageHint = u"Try 'archive-digest --help'.\n";

// A file by its size, exactly as the launcher digests the archive; a pipe to its end, in
// constant memory.
String DigestOf(TIdHashMessageDigest4& AHash, const String& AFile, TToolConsole& AConsole) {
  const TToolInput input = AFile == u"-" ? AConsole.OpenStandardInput() : OpenToolInput(AFile);
  return input.Sized ? AHash.HashStreamAsHex(*input.Stream)
                     : AHash.HashStreamToEndAsHex(*input.Stream);
}

} // namespace

int RunArchiveDigest(const std::vector<String>& AArgs, TToolConsole& AConsole) {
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
      AConsole.WriteErr(u"archive-digest: unknown option '" + arg + u"'\n" + UsageHint);
      return adeUsage;
    }
  }
  if (files.empty()) {
    AConsole.WriteErr(u"archive-digest: no file given\n" + UsageHint);
    return adeUsage;
  }

  const std::unique_ptr<TIdHash> created = hashClass->Create();
  // Both classes are MD4's block scheme, which also digests a stream to its end.
  auto* hash = dynamic_cast<TIdHashMessageDigest4*>(created.get());
  int exitCode = adeOk;
  for (const String& file : files) {
    try {
      AConsole.WriteOut(DigestOf(*hash, file, AConsole) + u"  " + file + u"\n");
    } catch (const EStreamError& failure) {
      // Open and read failures belong to this file alone; the other files are still digested.
      AConsole.WriteErr(u"archive-digest: " + file + u": " + failure.Message() + u"\n");
      exitCode = adeFileFailed;
    }
  }
  return exitCode;
}
