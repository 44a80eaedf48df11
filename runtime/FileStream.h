// A read-only file stream that lets others read the file but not write it.
#pragma once

#include "Stream.h"
#include "Text.h"

class TFileStream : public TStream {
public:
  // Raises EFOpenError: "Cannot open file "<full path>". <system text>". On Linux only a regular
  // file is opened: a named pipe, a device or a socket has no size and positions to read it by,
  // so it is refused, without waiting and without opening it, with the reason "It is a named
  // pipe, not a regular file" (a character device, a block device, a socket).
  explicit TFileStream(const String& AFileName);
  ~TFileStream() override;

  // A read error is reported as 0 bytes delivered. On Linux, where writers cannot be shut out, a
  // file whose size or modification time is no longer what it was at the open raises EReadError
  // "Cannot read file "<full path>". It changed while being read" once a read reaches the size
  // it had then or delivers less than asked: its digest would belong to no version of the file.
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  // Read-only: writes nothing.
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  // A seek the system refuses (a negative position; on Windows a handle that is no file on
  // disk) raises EFileStreamError: "Cannot seek in file "<full path>". <system text>".
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  // Raises EFileStreamError when the system cannot give the size of a file.
  std::int64_t Size() override;

  const String& FileName() const { return FFileName; }

private:
  String FFileName;
  // A HANDLE on Windows, a file descriptor elsewhere.
  std::intptr_t FHandle;
  // On Linux: the position, and the size and modification time (in nanoseconds) at the open.
  std::int64_t FPosition = 0;
  std::int64_t FOpenedSize = 0;
  std::int64_t FOpenedModified = 0;
};
