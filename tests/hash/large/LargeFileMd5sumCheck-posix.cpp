// Makes the test file over 4 GiB and checks that md5sum gives the digest LargeFile.h states.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>

#include "Exceptions.h"
#include "FailureReport.h"
#include "LargeFile.h"

namespace {

std::string Md5sum(const std::string& AFileName) {
  // The quotes keep a name with spaces together as one shell argument.
  FILE* pipe = ::popen(("md5sum '" + AFileName + "'").c_str(), "r");
  if (pipe == nullptr) throw Exception(u"Cannot start md5sum");
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = ::pclose(pipe);
  // A line of output is not enough: md5sum must also have exited normally with status 0.
  if (!read || status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw Exception(u"md5sum failed on " + FromUtf8(AFileName));
  }
  // The digest is the first 32 characters, before the file name. It is put in upper case to match
  // the stated text.
  std::string digest(line, std::min<std::size_t>(32, std::strlen(line)));
  for (char& c : digest)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return digest;
}

} // namespace

int main() {
  return RunWithFailureReport([] {
    // Lives inside the callback, so the file is removed on return and also when Md5sum throws.
    const TSparseFile file(u"large-file-md5sum-check.bin", LargeFileSize, LargeFileMarkers);
    const std::string actual = Md5sum(ToUtf8(file.FileName()));
    const std::string stated = ToUtf8(LargeFileMd5);
    std::printf("md5sum: %s\nstated: %s\n", actual.c_str(), stated.c_str());
    return actual == stated ? 0 : 1;
  });
}
