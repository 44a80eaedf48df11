// A stream that delivers its bytes badly: short reads, failed reads, a size that lies.
// Faults sit at byte offsets, not at read calls, so what a digest must do does not depend on how
// it splits its reads: no read crosses a fault, so any reader needing the byte there meets it.
// And how a fuzzer's input describes one (TMisbehaviour), the same for every target.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Bytes.h"
#include "Exceptions.h"
#include "FuzzInput.h"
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

// Which parts of a misbehaving stream's description a target's input holds: its header's flags.
struct TMisbehaviourFlags {
  // The data repeated past one 256 KiB read (see Tiling).
  bool Tiled = false;
  // The size the stream announces: 0 true, 1 more, 2 fewer, 3 enormous.
  int SizeMode = 0;
  // Reads capped at a few bytes in a window of the stream.
  bool Capped = false;
};

// A misbehaving stream as a fuzzer's input describes it, after the target's own header: the
// tiling (4 bytes, when tiled), how far the size lies (4 bytes, when it does), the read cap (when
// capped: 1 byte cap, 4 bytes window start), the number of faults (1 byte) and each fault (4 bytes
// offset, 1 byte kind), then the data. Offsets are taken modulo what the data's length allows.
class TMisbehaviour {
public:
  using TFault = TMisbehavingStream::TFault;

  // Reads the description from AInput, to its end.
  TMisbehaviour(TFuzzInput& AInput, TMisbehaviourFlags AFlags) {
    const TTiling tiling = AFlags.Tiled ? Tiling(AInput) : TTiling{};
    const std::int64_t lie = AFlags.SizeMode != 0 ? std::int64_t(AInput.Word() % 4096) : 0;
    FMaxRead = AFlags.Capped ? 1 + AInput.Byte() % 16 : 0;
    const std::uint32_t capFrom = AFlags.Capped ? AInput.Word() : 0;
    std::vector<std::pair<std::uint32_t, TFault>> faults(AInput.Byte() % 16);
    for (auto& [offset, kind] : faults) {
      offset = AInput.Word();
      kind = TFault(AInput.Byte() % 4);
    }
    FData = AInput.Rest();
    if (tiling.On) FData = Tile(FData, tiling.Length);

    const std::int64_t delivered = Delivered();
    FAnnounced = AFlags.SizeMode == 0   ? delivered
                 : AFlags.SizeMode == 1 ? delivered + 1 + lie
                 : AFlags.SizeMode == 2 ? std::max<std::int64_t>(delivered - 1 - lie, 0)
                                        : std::numeric_limits<std::int64_t>::max() - lie;
    FCapFrom = std::int64_t(capFrom % std::uint64_t(delivered + 1));
    for (const auto& [offset, kind] : faults)
      FFaults.emplace_back(std::int64_t(offset % std::uint64_t(delivered + 72)), kind);
  }

  const TBytes& Data() const { return FData; }
  // The bytes the stream holds, which it delivers unless a fault stops it.
  std::int64_t Delivered() const { return std::int64_t(FData.size()); }
  // What its Size() says.
  std::int64_t Announced() const { return FAnnounced; }
  // The read cap; 0 when reads are not capped.
  std::int64_t MaxRead() const { return FMaxRead; }
  std::size_t FaultCount() const { return FFaults.size(); }

  // The read cap and the faults given to AStream, made of Data() announcing Announced().
  void ApplyTo(TMisbehavingStream& AStream) const {
    // A window, not the whole stream: byte-sized reads through 256 KiB would cost 10^5 calls.
    if (FMaxRead != 0) AStream.CapReads(FCapFrom, 2048, FMaxRead);
    for (const auto& [offset, kind] : FFaults)
      AStream.AddFault(offset, kind);
  }

private:
  TBytes FData;
  std::int64_t FAnnounced = 0;
  std::int64_t FMaxRead = 0, FCapFrom = 0;
  std::vector<std::pair<std::int64_t, TFault>> FFaults;
};
