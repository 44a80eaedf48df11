/*
 * Turns errno values into trimmed text and makes relative names absolute against the working
 * directory.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "SystemError.h"

int LastSystemError() { return errno; }

String SysErrorMessage(int ACode) { return TrimSystemMessage(FromUtf8(std::strerror(ACode))); }

String ExpandFileName(const String& AFileName) {
  if (!AFileName.empty() && AFileName.front() == u'/') return AFileName;
  std::string folder(256, '\0');
  // The buffer doubles from 256 bytes while getcwd reports ERANGE; any other failure returns the
  // name unchanged.
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return AFileName;
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  if (folder.empty() || folder.back() != '/') folder += '/';
  return FromSystemBytes(folder) + AFileName;
}
