#include "IdHashMessageDigest.h"

#include <algorithm>

#include "Exceptions.h"
#include "StreamBytes.h"
#include "Text.h"
#include "Transforms.h"

namespace {

// Large reads, each digested in place: constant memory, no call per block.
constexpr std::int64_t ChunkSize = 256 * 1024;

// Fills ABuffer with ACount bytes, or raises EReadError when the stream stops delivering
// before the size it announced: digesting fewer bytes would give a wrong digest, not a failure.
// A read that claims more than it was asked for wrote no bytes to trust.
void ReadExactly(TStream& AStream, std::uint8_t* ABuffer, std::int64_t ACount) {
  std::int64_t filled = 0;
  while (filled < ACount) {
    const std::int64_t delivered = AStream.Read(ABuffer + filled, ACount - filled);
    if (delivered <= 0) {
      throw EReadError(u"Stream read error: the stream delivered " + ToText(filled) + u" of " +
                       ToText(ACount) + u" bytes");
    }
    if (delivered > ACount - filled) {
      throw EReadError(u"Stream read error: a read delivered " + ToText(delivered) + u" of " +
                       ToText(ACount - filled) + u" bytes");
    }
    filled += delivered;
  }
}

template <class T> std::unique_ptr<TIdHash> Construct() { return std::make_unique<T>(); }

} // namespace

void TIdHashMessageDigest::ClearBuffer() { std::fill(FCBuffer.begin(), FCBuffer.end(), 0); }

const TIdHashClass TIdHashMessageDigest4::ClassType{Construct<TIdHashMessageDigest4>,
                                                    u"TIdHashMessageDigest4"};
const TIdHashClass TIdHashMessageDigest5::ClassType{Construct<TIdHashMessageDigest5>,
                                                    u"TIdHashMessageDigest5"};

TIdHashMessageDigest4::TIdHashMessageDigest4() { FCBuffer.assign(BlockSize, 0); }

TBytes TIdHashMessageDigest4::ComputeHash(TStream& AStream, std::int64_t ASize) {
  FState = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

  const std::int64_t size = std::max<std::int64_t>(ASize, 0);
  const std::int64_t tail = size % std::int64_t(BlockSize);
  std::int64_t left = size;
  if (left > tail) {
    TBytes chunk(std::size_t(std::min(ChunkSize, left - tail)));
    while (left > tail) {
      const std::int64_t count = std::min(std::int64_t(chunk.size()), left - tail);
      ReadExactly(AStream, chunk.data(), count);
      TransformBlocks(chunk.data(), std::size_t(count) / BlockSize);
      left -= count;
    }
  }

  // The last, partial block, then the padding and the length in bits.
  std::size_t n = 0;
  if (left > 0) {
    ReadExactly(AStream, FCBuffer.data(), left);
    n = std::size_t(left);
  }
  return FinishDigest(n, std::uint64_t(size));
}

TBytes TIdHashMessageDigest4::HashStreamToEnd(TStream& AStream) {
  FState = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

  // Whole chunks are digested as they fill; a pipe delivers a few KiB per read.
  TBytes chunk(static_cast<std::size_t>(ChunkSize));
  std::size_t filled = 0;
  std::uint64_t total = 0;
  for (;;) {
    const std::int64_t delivered =
        AStream.Read(chunk.data() + filled, std::int64_t(chunk.size() - filled));
    if (delivered == 0) break;
    if (delivered < 0 || std::uint64_t(delivered) > chunk.size() - filled) {
      throw EReadError(u"Stream read error: a read delivered " + ToText(delivered) + u" of " +
                       ToText(std::int64_t(chunk.size() - filled)) + u" bytes");
    }
    filled += std::size_t(delivered);
    total += std::uint64_t(delivered);
    if (filled == chunk.size()) {
      TransformBlocks(chunk.data(), filled / BlockSize);
      filled = 0;
    }
  }
  const std::size_t whole = filled / BlockSize * BlockSize;
  TransformBlocks(chunk.data(), whole / BlockSize);
  std::copy(chunk.begin() + std::ptrdiff_t(whole), chunk.begin() + std::ptrdiff_t(filled),
            FCBuffer.begin());
  return FinishDigest(filled - whole, total);
}

String TIdHashMessageDigest4::HashStreamToEndAsHex(TStream& AStream) {
  return FormatHashAsHex(HashStreamToEnd(AStream));
}

TBytes TIdHashMessageDigest4::FinishDigest(std::size_t AFilled, std::uint64_t AMessage) {
  std::size_t n = AFilled;
  FCBuffer[n++] = 0x80;
  if (n > 56) {
    std::fill(FCBuffer.begin() + std::ptrdiff_t(n), FCBuffer.end(), 0);
    TransformBlock();
    n = 0;
  }
  std::fill(FCBuffer.begin() + std::ptrdiff_t(n), FCBuffer.begin() + 56, 0);
  // The length in bits, modulo 2^64 as RFC 1320 and 1321 have it.
  const std::uint64_t bits = AMessage * 8;
  for (std::size_t i = 0; i < 8; ++i)
    FCBuffer[56 + i] = std::uint8_t(bits >> (8 * i));
  TransformBlock();

  TBytes digest(16);
  for (std::size_t word = 0; word < 4; ++word) {
    for (std::size_t i = 0; i < 4; ++i)
      digest[word * 4 + i] = std::uint8_t(FState[word] >> (8 * i));
  }
  return digest;
}

String TIdHashMessageDigest4::FormatHashAsHex(const TBytes& AHash) {
  return BytesToHex(AHash, 16, 0);
}

void TIdHashMessageDigest4::TransformBlocks(const std::uint8_t* ABlocks, std::size_t ACount) {
  Md4Transform(FState, ABlocks, ACount);
}

void TIdHashMessageDigest5::TransformBlocks(const std::uint8_t* ABlocks, std::size_t ACount) {
  Md5Transform(FState, ABlocks, ACount);
}
