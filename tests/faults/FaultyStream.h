// A stream over another that reads badly, as a file does at a bad sector: every read from byte
// AGoodBytes on delivers 0 while Size() still announces the whole file; reads may also be cut
// short (at most AMaxRead bytes each), which is no failure at all.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "Stream.h"

class TFaultyStream : public TStream {
public:
  TFaultyStream(std::unique_ptr<TStream> AInner, std::int64_t AGoodBytes,
                std::int64_t AMaxRead = std::numeric_limits<std::int64_t>::max())
      : FInner(std::move(AInner)), FGoodBytes(AGoodBytes), FMaxRead(AMaxRead) {}

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    const std::int64_t allowed = std::min({ACount, FMaxRead, FGoodBytes - FInner->Position()});
    if (allowed <= 0) return 0;
    return FInner->Read(ABuffer, allowed);
  }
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
};
