#include <cerrno>
#include <cstring>

#include "SystemFacts.h"

int MissingFileError() { return ENOENT; }
int MissingFolderError() { return ENOENT; }
int FolderAsFileError() { return EISDIR; }

String RawSystemText(int ACode) { return FromUtf8(std::strerror(ACode)); }
