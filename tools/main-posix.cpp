// archive-digest's entry on Linux.
#include <vector>

#include "ArchiveDigest.h"

int main(int argc, char** argv) {
  std::vector<String> args;
  for (int i = 1; i < argc; ++i)
    args.push_back(FromUtf8(argv[i]));
  return RunArchiveDigest(args, *CreateStandardConsole());
}
