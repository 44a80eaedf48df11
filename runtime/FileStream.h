// A read-only file stream that lets others read the file but not write it.
#pragma once

#include <memory>

#include "FileReader.h"
#include "Stream.h"
#include "Text.h"

class TFileStream : public TStream, public TReadErrorMemory {
public:
  // Raises EFOpenError: "Cannot open file "<full path>". <system text>". On Linux only a regular
  // file is opened: a named pipe, a device or a socket has no size and positions to read it by,
  // so it is refused, without waiting and without opening it, with the reason "It is a named
  // pipe, not a regular file" (a character device, a block device, a socket). A file open for
  // writing elsewhere (a writable shared mapping included) is refused too, as Windows refuses to
  // share a file with a writer: a read lease (TFileReader) cannot be had then.
  explicit TFileStream(const String& AFileName);
  ~TFileStream() override;

  // A read error is reported as 0 bytes delivered; LastReadError keeps its reason. On Linux a
  // writer that opens the file while it is read breaks the lease and raises EReadError "Cannot
  // read file "<full path>". It changed while being read"; where no lease can be had, so does a
  // file that is no longer what it was at the open (TFileReader): its digest would belong to no
  // version of the file.
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  // Read-only: writes nothing.
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  // A seek the system refuses (a negative position; on Windows a handle that is no file on
  // disk) raises EFileStreamError: "Cannot seek in file "<full path>". <system text>".
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  // Raises EFileStreamError when the system cannot give the size of a file.
  std::int64_t Size() override;

  const String& FileName() const { return FFileName; }
  int LastReadError() const override { return FReader->LastReadError(); }

private:
  String FFileName;
  // A HANDLE on Windows, a file descriptor elsewhere.
  std::intptr_t FHandle;
  std::unique_ptr<TFileReader> FReader;
};
