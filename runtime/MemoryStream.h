// A stream over a growable block of memory.
#pragma once

#include "Bytes.h"
#include "Stream.h"

class TMemoryStream : public TStream {
public:
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  // Writes at the position, growing the block (a gap past the end is filled with zeros). A write
  // whose end lies beyond the largest byte array the platform can hold (the 64-bit limit, or
  // 2 GiB in a 32-bit build) raises EWriteError and changes nothing.
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  // Any position from 0 to the 64-bit limit may be set, past the end too; one below 0 or beyond
  // the limit raises EStreamError and keeps the position.
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  std::int64_t Size() override { return std::int64_t(FData.size()); }

  const TBytes& Memory() const { return FData; }

private:
  TBytes FData;
  std::int64_t FPosition = 0;
};
