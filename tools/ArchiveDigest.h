// archive-digest: the MD5 (or MD4) of files as the launcher computes it.
#pragma once

#include <vector>

#include "Text.h"
#include "ToolConsole.h"

// Exit codes: every file digested, a file could not be read or the output could not be written,
// the command line was wrong.
enum TArchiveDigestExit : int { adeOk = 0, adeFileFailed = 1, adeWriteFailed = 1, adeUsage = 2 };

// AArgs without the program name. Digest lines go to the console's output, escaped as md5sum
// escapes names, one error line per file that could not be read to its error stream. A failed
// write ends the run with "archive-digest: write error: <reason>" and adeWriteFailed; the
// console's output is closed at the end of every run.
int RunArchiveDigest(const std::vector<String>& AArgs, TToolConsole& AConsole);
