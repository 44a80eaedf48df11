/*
 * Serves reads from a fixed byte array, each capped by what is left and by the next entry of a
 * repeating list of piece sizes. The announced size is used only for size queries and seeks from
 * the end, so it can differ from the bytes delivered.
 */
#include "ScriptedStream.h"

#include <algorithm>
#include <cstring>

TScriptedStream::TScriptedStream(TBytes AData, std::int64_t ASize)
    : FData(std::move(AData)), FSize(ASize) {}

std::int64_t TScriptedStream::Read(void* ABuffer, std::int64_t ACount) {
  ++FReads;
  // After a seek past the data this is negative, and the read then delivers nothing.
  std::int64_t count = std::min(ACount, std::int64_t(FData.size()) - FPosition);
  if (!FPieces.empty()) {
    count = std::min(count, FPieces[FNextPiece]);
    FNextPiece = (FNextPiece + 1) % FPieces.size();
  }
  if (count <= 0) {
    // A request for zero bytes is not counted. The 1001st fruitless read in a row throws.
    if (ACount > 0 && ++FEmptyReadsInARow > 1000) {
      throw EEndlessReading("still reading after 1000 reads that delivered nothing");
    }
    return 0;
  }
  FEmptyReadsInARow = 0;
  std::memcpy(ABuffer, FData.data() + FPosition, std::size_t(count));
  FPosition += count;
  return count;
}

std::int64_t TScriptedStream::Write(const void*, std::int64_t) { return 0; }

std::int64_t TScriptedStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  ++FSeeks;
  const std::int64_t base = AOrigin == TSeekOrigin::soBeginning ? 0
                            : AOrigin == TSeekOrigin::soCurrent ? FPosition
                                                                : FSize;
  FPosition = std::max<std::int64_t>(base + AOffset, 0);
  return FPosition;
}

std::int64_t TScriptedStream::Size() {
  ++FSizeQueries;
  return FSize;
}
