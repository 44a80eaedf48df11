/*
 * Supplies the failure report's platform part on Linux: the program's name from /proc, addresses
 * through the dynamic loader, and output to stderr.
 */
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

#include "FailureReport.h"

String ModuleFileName() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  // readlink adds no terminator, so its result sets the length; a failure (-1) gives an empty
  // name.
  path.resize(length > 0 ? std::size_t(length) : 0);
  return FromUtf8(path.substr(path.find_last_of('/') + 1));
}

std::uintptr_t ModuleRelativeAddress(const void* AAddress) {
  Dl_info info{};
  // An address in no loaded module is returned unchanged, and null as 0.
  if (AAddress == nullptr || dladdr(AAddress, &info) == 0 || info.dli_fbase == nullptr) {
    return reinterpret_cast<std::uintptr_t>(AAddress);
  }
  return reinterpret_cast<std::uintptr_t>(AAddress) -
         reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

void ShowFailureReport(const String& AText) {
  const std::string text = ToUtf8(AText);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}
