#include "FileChange-posix.h"

TFileMark FileMarkOf(const struct stat& AStatus) {
  return {std::int64_t(AStatus.st_size),
          std::int64_t(AStatus.st_mtim.tv_sec) * 1000000000 + AStatus.st_mtim.tv_nsec};
}

bool FileChangedSince(int AFd, const TFileMark& AMark) {
  struct stat status {};
  if (::fstat(AFd, &status) != 0) return false;
  const TFileMark now = FileMarkOf(status);
  return now.Size != AMark.Size || now.Modified != AMark.Modified;
}
