// Linux cannot shut writers out of a file being read: what a reader needs to tell a file that
// changed while it was read, so that its bytes are never taken for one version of the file.
#pragma once

#include <cstdint>
#include <sys/stat.h>

#include "Text.h"

// A regular file's size and modification time (in nanoseconds) at one moment.
struct TFileMark {
  std::int64_t Size = 0;
  std::int64_t Modified = 0;
};

TFileMark FileMarkOf(const struct stat& AStatus);

// Raises EReadError "Cannot read <AWhat>. It changed while being read" when the file open as AFd
// no longer has AMark (or "Cannot read <AWhat>. <system text>" when its status cannot be had).
// AWhat: "file "<full path>"", "standard input". A reader asks once a read reaches the size the
// file had (a digest reads up to the size it took, so a file that grew is only seen then) or
// delivers less than asked, which costs nothing on the way.
void RequireUnchanged(int AFd, const TFileMark& AMark, const String& AWhat);
