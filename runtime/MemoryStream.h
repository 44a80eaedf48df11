// A stream over a growable block of memory.
#pragma once

#include "Bytes.h"
#include "Stream.h"

class TMemoryStream : public TStream {
public:
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  // Any position from 0 on may be set, past the end too; a negative one raises EStreamError.
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  std::int64_t Size() override { return std::int64_t(FData.size()); }

  const TBytes& Memory() const { return FData; }

private:
  TBytes FData;
  std::int64_t FPosition = 0;
};
