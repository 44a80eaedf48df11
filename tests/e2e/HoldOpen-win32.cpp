// Holds a file open for writing, shutting out other writers, the way an editor or an updater
// would, until its standard input is closed.
#include <windows.h>

#include <cstdio>

int wmain(int AArgumentCount, wchar_t** AArguments) {
  if (AArgumentCount != 2) {
    std::fprintf(stderr, "usage: holdopen FILE\n");
    return 2;
  }
  const HANDLE file = CreateFileW(AArguments[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "holdopen: cannot open the file (error %lu)\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);

  char buffer[64];
  DWORD count = 0;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(input, buffer, sizeof buffer, &count, nullptr) && count > 0) {
  }
  CloseHandle(file);
  return 0;
}
