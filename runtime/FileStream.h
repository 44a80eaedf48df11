// A read-only file stream that lets others read the file but not write it.
#pragma once

#include "Stream.h"
#include "Text.h"

class TFileStream : public TStream {
public:
  // Raises EFOpenError: "Cannot open file "<full path>". <system text>".
  explicit TFileStream(const String& AFileName);
  ~TFileStream() override;

  // A read error is reported as 0 bytes delivered.
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  // Read-only: writes nothing.
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  std::int64_t Size() override;

  const String& FileName() const { return FFileName; }

private:
  String FFileName;
  // A HANDLE on Windows, a file descriptor elsewhere.
  std::intptr_t FHandle;
};
