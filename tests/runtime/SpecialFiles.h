// What can stand at a file's name besides a file or a folder, made for one test: a named pipe
// (with no writer, or with one that delivers some bytes and closes), a character device, a block
// device, a socket. Used by the stream, tool and launcher tests of each platform.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "Text.h"

enum class TSpecialKind { PipeWithoutWriter, PipeWithWriter, CharacterDevice, BlockDevice, Socket };

const char* SpecialKindName(TSpecialKind AKind);

class TSpecialFile {
public:
  TSpecialFile() = default;
  TSpecialFile(const TSpecialFile&) = delete;
  TSpecialFile& operator=(const TSpecialFile&) = delete;
  // Removes what it made; a writer still waiting for its reader is released first.
  virtual ~TSpecialFile() = default;
  // The name to open it by: the path it was made at, or the platform's own name for it (NUL,
  // \\.\pipe\...).
  virtual String Name() const = 0;
};

// Makes one at APath where the platform puts such things in folders (Linux), the pipe's writer
// delivering AContent; nullptr when the platform has no such thing.
std::unique_ptr<TSpecialFile> MakeSpecialFile(TSpecialKind AKind,
                                              const std::filesystem::path& APath,
                                              const std::string& AContent = {});

// Ends the test program with a failure, instead of letting it wait for ever, when the scope is
// not left within ASeconds (Linux; on Windows nothing here can wait). Made before the special
// file, so that it covers the file's cleanup too.
class TDeadline {
public:
  explicit TDeadline(unsigned ASeconds);
  ~TDeadline();
  TDeadline(const TDeadline&) = delete;
  TDeadline& operator=(const TDeadline&) = delete;
};
