// The platform's own error codes and texts.
#pragma once

#include "Text.h"

// The calling thread's last error code (GetLastError or errno).
int LastSystemError();
// The system's text for an error code, trailing spaces, control characters and dots removed.
String SysErrorMessage(int ACode);
// A path expanded against the current folder.
String ExpandFileName(const String& AFileName);

// EFOpenError for AFileName with the text of ACode: "Cannot open file "<full path>". <text>".
[[noreturn]] void RaiseFileOpenError(const String& AFileName, int ACode);
// The same with a reason of our own where the system has no error code for it.
[[noreturn]] void RaiseFileOpenError(const String& AFileName, const String& AReason);
// EFileStreamError for a file stream whose position or size the system cannot give:
// "Cannot <AAction> file "<full path>". <text of ACode>", e.g. AAction "seek in".
[[noreturn]] void RaiseFileStreamError(const String& AAction, const String& AFileName, int ACode);
[[noreturn]] void RaiseFileStreamError(const String& AAction, const String& AFileName,
                                       const String& AReason);
