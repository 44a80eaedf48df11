// What this platform reports for the open failures the tests provoke.
#pragma once

#include "Text.h"

// The error codes of a missing file, a missing folder on the way to it, and a folder opened as
// a file.
int MissingFileError();
int MissingFolderError();
int FolderAsFileError();
// The error code of a seek to a position before the start of a file.
int NegativeSeekError();
// Whether TFileStream opens a pipe or a device (Windows, whose open is fixed) rather than
// refusing it (Linux); either way it never gives one a size or a position.
bool SpecialFilesOpen();

// The system's own text for an error code, untrimmed.
String RawSystemText(int ACode);
