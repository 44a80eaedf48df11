// A stream over fixed bytes that may announce more than it holds and deliver in small pieces:
// the short reads and read errors (nothing delivered) a digest meets outside memory.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "Bytes.h"
#include "Stream.h"

class TScriptedStream : public TStream {
public:
  // ASize is what Size() announces; reads past the end of AData deliver nothing.
  TScriptedStream(TBytes AData, std::int64_t ASize);
  explicit TScriptedStream(TBytes AData) : TScriptedStream(AData, std::int64_t(AData.size())) {}

  // The most each read delivers, in turn, over and over (empty: everything asked for).
  void SetPieces(std::vector<std::int64_t> APieces) { FPieces = std::move(APieces); }

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  std::int64_t Size() override;

  int Reads() const { return FReads; }
  int Seeks() const { return FSeeks; }
  int SizeQueries() const { return FSizeQueries; }

private:
  TBytes FData;
  std::int64_t FSize;
  std::int64_t FPosition = 0;
  std::vector<std::int64_t> FPieces;
  std::size_t FNextPiece = 0;
  int FReads = 0;
  int FSeeks = 0;
  int FSizeQueries = 0;
  int FEmptyReadsInARow = 0;
};

// Raised when a reader keeps asking a stream that has stopped delivering: a test that would
// hang fails instead.
class EEndlessReading : public std::logic_error {
public:
  using std::logic_error::logic_error;
};
