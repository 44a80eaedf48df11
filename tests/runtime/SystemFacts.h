// What this platform reports for the open failures the tests provoke.
#pragma once

#include "Text.h"

// The error codes of a missing file, a missing folder on the way to it, and a folder opened as
// a file.
int MissingFileError();
int MissingFolderError();
int FolderAsFileError();

// The system's own text for an error code, untrimmed.
String RawSystemText(int ACode);
