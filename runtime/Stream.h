// The run time's stream: 64-bit size and position, a read that says how much it delivered.
#pragma once

#include <cstdint>

#include "Text.h"

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Asks for ACount bytes; returns how many were delivered (0 at the end, and on a read error).
  virtual std::int64_t Read(void* ABuffer, std::int64_t ACount) = 0;
  // Returns how many bytes were written.
  virtual std::int64_t Write(const void* ABuffer, std::int64_t ACount) = 0;
  // Returns the new position, never a negative number: a position the stream cannot take or
  // give (a pipe, a failed seek, an overflow) raises EStreamError or one of its kinds.
  virtual std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t APosition) { Seek(APosition, TSeekOrigin::soBeginning); }
  // The size in bytes, or EStreamError (or one of its kinds) when the stream cannot give one.
  virtual std::int64_t Size();

  // Writes all of ABuffer or raises EWriteError.
  void WriteBuffer(const void* ABuffer, std::int64_t ACount);
};

// A stream that reports a failed read as 0 bytes delivered, as a file stream does, and keeps the
// system's error of that read, so that a failure raised further up can name the reason.
class TReadErrorMemory {
public:
  // The system's error of the last read when it failed, else 0.
  virtual int LastReadError() const = 0;

protected:
  ~TReadErrorMemory() = default;
};

// The system's text for the error of AStream's last read, "" when that read did not fail or
// AStream keeps no such error.
String LastReadErrorText(const TStream& AStream);
