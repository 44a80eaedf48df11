// archive-digest's entry on Linux: each argument is kept byte for byte, so whatever file the
// shell named is the one opened, UTF-8 or not.
#include <vector>

#include "ArchiveDigest.h"

int main(int argc, char** argv) {
  std::vector<String> args;
  for (int i = 1; i < argc; ++i)
    args.push_back(FromSystemBytes(argv[i]));
  return RunArchiveDigest(args, *CreateStandardConsole());
}
