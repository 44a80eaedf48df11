// archive-digest's entry on Windows: wide arguments, so Czech file names arrive intact.
#include <vector>

#include "ArchiveDigest.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<String> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
  return RunArchiveDigest(args, *CreateStandardConsole());
}
