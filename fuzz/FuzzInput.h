// The fuzzer's bytes read from the front: a few header bytes choose what to do, the rest is data,
// so a seed file reads as its header followed by the bytes it hashes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "Bytes.h"

class TFuzzInput {
public:
  TFuzzInput(const std::uint8_t* AData, std::size_t ASize) : FData(AData), FSize(ASize) {}

  // 0 once the input is used up, so a short input still means something.
  std::uint8_t Byte() { return FPosition < FSize ? FData[FPosition++] : 0; }

  std::uint32_t Word() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
      value |= std::uint32_t(Byte()) << (8 * i);
    return value;
  }

  std::int64_t Int64() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
      value |= std::uint64_t(Byte()) << (8 * i);
    return std::int64_t(value);
  }

  bool AtEnd() const { return FPosition >= FSize; }

  TBytes Rest() {
    TBytes rest(FData + FPosition, FData + FSize);
    FPosition = FSize;
    return rest;
  }

  // A start position or a size, chosen before the data's length is known: mostly the values where
  // the rules change (negative, zero, inside, at the end, past it, the extremes), sometimes any.
  class TOffset {
  public:
    std::int64_t For(std::int64_t ALength) const {
      switch (FKind) {
      case 0:
        return -1;
      case 1:
        return std::numeric_limits<std::int64_t>::min();
      case 2:
        return 0;
      case 3:
        return std::int64_t(FRaw % std::uint64_t(ALength + 1));
      case 4:
        return ALength;
      case 5:
        return ALength + 1 + std::int64_t(FRaw % 256);
      case 6:
        return std::numeric_limits<std::int64_t>::max();
      case 7:
        return -2 - std::int64_t(FRaw % 65536);
      case 8:
        // Near a block boundary before the end.
        return ALength - 1 - std::int64_t(FRaw % 72);
      default:
        return std::int64_t(FRaw);
      }
    }

  private:
    friend class TFuzzInput;
    std::uint8_t FKind = 0;
    std::uint64_t FRaw = 0;
  };

  TOffset Offset() {
    TOffset offset;
    offset.FKind = Byte() % 10;
    if (offset.FKind == 9) {
      offset.FRaw = std::uint64_t(Int64());
    } else if (offset.FKind == 3 || offset.FKind == 5 || offset.FKind == 7 || offset.FKind == 8) {
      offset.FRaw = Word();
    }
    return offset;
  }

private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPosition = 0;
};

// Repeats ASeed (zeros when empty) to ALength bytes: a multi-chunk stream from a short input.
inline TBytes Tile(const TBytes& ASeed, std::size_t ALength) {
  TBytes tiled(ALength);
  if (ASeed.empty()) return tiled;
  std::size_t filled = std::min(ASeed.size(), ALength);
  std::copy_n(ASeed.begin(), filled, tiled.begin());
  while (filled < ALength) {
    const std::size_t count = std::min(filled, ALength - filled);
    std::copy_n(tiled.begin(), count, tiled.begin() + std::ptrdiff_t(filled));
    filled += count;
  }
  return tiled;
}

// Whether to tile, and to how long: one input in eight of those that ask for it, since a
// multi-chunk digest costs as much as hundreds of short ones.
struct TTiling {
  bool On = false;
  std::size_t Length = 0;
};
inline TTiling Tiling(TFuzzInput& AInput) {
  const std::uint32_t choice = AInput.Word();
  return {choice % 8 == 0, 256 * 1024 + choice / 8 % 8192};
}
