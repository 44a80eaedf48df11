/*
 * Takes a file's size and modification time as a mark and later compares the open file with it,
 * raising EReadError when either differs.
 */
#include "FileChange-posix.h"

#include <cerrno>

#include "Exceptions.h"
#include "SystemError.h"

TFileMark FileMarkOf(const struct stat& AStatus) {
  return {std::int64_t(AStatus.st_size),
          std::int64_t(AStatus.st_mtim.tv_sec) * 1000000000 + AStatus.st_mtim.tv_nsec};
}

void RequireUnchanged(int AFd, const TFileMark& AMark, const String& AWhat) {
  struct stat status {};
  if (::fstat(AFd, &status) != 0) {
    throw EReadError(u"Cannot read " + AWhat + u". " + SysErrorMessage(errno));
  }
  const TFileMark now = FileMarkOf(status);
  if (now.Size != AMark.Size || now.Modified != AMark.Modified) {
    throw EReadError(u"Cannot read " + AWhat + u". It changed while being read");
  }
}
