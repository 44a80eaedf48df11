// archive-digest: the MD5 (or MD4) of files as the launcher computes it.
#pragma once

#include <vector>

#include "Text.h"
#include "ToolConsole.h"

// Exit codes: every file digested, a file could not be read, the command line was wrong.
enum TArchiveDigestExit : int { adeOk = 0, adeFileFailed = 1, adeUsage = 2 };

// AArgs without the program name. Digest lines go to the console's output, one error line per
// file that could not be read to its error stream.
int RunArchiveDigest(const std::vector<String>& AArgs, TToolConsole& AConsole);
