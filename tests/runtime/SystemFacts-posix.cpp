/*
 * Answers with errno values; a missing file and a missing folder on the way both give ENOENT.
 */
#include <cerrno>
#include <cstring>

#include "SystemFacts.h"

int MissingFileError() { return ENOENT; }
int MissingFolderError() { return ENOENT; }
int FolderAsFileError() { return EISDIR; }
int NegativeSeekError() { return EINVAL; }
bool SpecialFilesOpen() { return false; }

String RawSystemText(int ACode) { return FromUtf8(std::strerror(ACode)); }
