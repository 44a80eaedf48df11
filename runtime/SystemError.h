// The platform's own error codes and texts.
#pragma once

#include "Text.h"

// The calling thread's last error code (GetLastError or errno).
int LastSystemError();
// The system's text for an error code, trailing spaces, control characters and dots removed.
String SysErrorMessage(int ACode);
// A path expanded against the current folder.
String ExpandFileName(const String& AFileName);

// EFOpenError for AFileName with the text of ACode.
[[noreturn]] void RaiseFileOpenError(const String& AFileName, int ACode);
