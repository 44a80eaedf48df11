// A stream that delivers its bytes badly: short reads, failed reads, a size that lies.
// Faults sit at byte offsets, not at read calls, so what a digest must do does not depend on how
// it splits its reads: no read crosses a fault, so any reader needing the byte there meets it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include "Bytes.h"
#include "Exceptions.h"
#include "Stream.h"

class TMisbehavingStream : public TStream {
public:
  enum class TFault {
    Cut,           // a read stops short here
    Error,         // the first read from here delivers 0 (a read error); later ones work
    ErrorNegative, // the same, delivering -1
    Stall,         // from here on every read delivers 0
  };

  // AAnnouncedSize is what Size() says, whatever FData holds.
  TMisbehavingStream(TBytes AData, std::int64_t AAnnouncedSize)
      : FData(std::move(AData)), FAnnouncedSize(AAnnouncedSize) {}

  // Reads starting in [AFrom, AFrom + ALength) deliver at most AMax bytes each.
  void CapReads(std::int64_t AFrom, std::int64_t ALength, std::int64_t AMax) {
    FCapFrom = AFrom;
    FCapTo = AFrom + ALength;
    FMaxRead = AMax;
  }

  void AddFault(std::int64_t AOffset, TFault AKind) {
    FFaults.emplace(AOffset, AKind);
    if (AKind == TFault::Stall) FStallFrom = std::min(FStallFrom, AOffset);
  }
  const std::map<std::int64_t, TFault>& Faults() const { return FFaults; }
  std::int64_t StallFrom() const { return FStallFrom; }

  // Whether the last read was one of the Error faults firing.
  bool LastReadFailed() const { return FLastReadFailed; }

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    FLastReadFailed = false;
    if (ACount <= 0) return 0;
    const auto fault = FFaults.find(FPosition);
    if (fault != FFaults.end() &&
        (fault->second == TFault::Error || fault->second == TFault::ErrorNegative) &&
        FFired.insert(FPosition).second) {
      FLastReadFailed = true;
      return fault->second == TFault::Error ? 0 : -1;
    }
    if (FPosition >= FStallFrom) return 0;
    std::int64_t count = std::min(ACount, std::int64_t(FData.size()) - FPosition);
    if (count <= 0) return 0;
    if (FPosition >= FCapFrom && FPosition < FCapTo) count = std::min(count, FMaxRead);
    const auto next = FFaults.upper_bound(FPosition);
    if (next != FFaults.end()) count = std::min(count, next->first - FPosition);
    std::memcpy(ABuffer, FData.data() + FPosition, std::size_t(count));
    FPosition += count;
    return count;
  }

  std::int64_t Write(const void*, std::int64_t) override { return 0; }

  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    const std::int64_t base = AOrigin == TSeekOrigin::soBeginning ? 0
                              : AOrigin == TSeekOrigin::soCurrent ? FPosition
                                                                  : FAnnouncedSize;
    std::int64_t position = 0;
    if (__builtin_add_overflow(base, AOffset, &position) || position < 0) {
      throw EStreamError(u"Invalid stream position");
    }
    FPosition = position;
    return FPosition;
  }

  std::int64_t Size() override { return FAnnouncedSize; }

private:
  TBytes FData;
  std::int64_t FAnnouncedSize;
  std::int64_t FCapFrom = 0, FCapTo = 0, FMaxRead = 0;
  std::int64_t FPosition = 0;
  std::int64_t FStallFrom = std::numeric_limits<std::int64_t>::max();
  std::map<std::int64_t, TFault> FFaults;
  std::set<std::int64_t> FFired;
  bool FLastReadFailed = false;
};
