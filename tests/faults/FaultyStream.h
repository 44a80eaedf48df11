// A stream over another that reads badly, as a file does at a bad sector: every read from byte
// AGoodBytes on delivers 0 while Size() still announces the whole file, and keeps the system's
// error AReadError for it (0: none kept), as a file stream does; reads may also be cut short (at
// most AMaxRead bytes each), which is no failure at all.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "Stream.h"

class TFaultyStream : public TStream, public TReadErrorMemory {
public:
  TFaultyStream(std::unique_ptr<TStream> AInner, std::int64_t AGoodBytes,
                std::int64_t AMaxRead = std::numeric_limits<std::int64_t>::max(),
                int AReadError = 0)
      : FInner(std::move(AInner)), FGoodBytes(AGoodBytes), FMaxRead(AMaxRead),
        FReadError(AReadError) {}

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    const std::int64_t position = FInner->Position();
    FLastReadError = position >= FGoodBytes && position < FInner->Size() ? FReadError : 0;
    const std::int64_t allowed = std::min({ACount, FMaxRead, FGoodBytes - position});
    if (allowed <= 0) return 0;
    return FInner->Read(ABuffer, allowed);
  }
  int LastReadError() const override { return FLastReadError; }
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override {
    return FInner->Write(ABuffer, ACount);
  }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    return FInner->Seek(AOffset, AOrigin);
  }
  std::int64_t Size() override { return FInner->Size(); }

private:
  std::unique_ptr<TStream> FInner;
  std::int64_t FGoodBytes;
  std::int64_t FMaxRead;
  int FReadError;
  int FLastReadError = 0;
};
