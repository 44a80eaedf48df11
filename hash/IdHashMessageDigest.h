// Message digests over 64-byte blocks: the block layer, then MD4 and MD5.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "IdHash.h"

// Adds the 64-byte block buffer and the block transform.
class TIdHashMessageDigest : public TIdHash {
public:
  static constexpr std::size_t BlockSize = 64;

protected:
  // Each class appends its own virtual operations, in this order.
  // Transforms FCBuffer.
  virtual void TransformBlock() { TransformBlocks(FCBuffer.data(), 1); }
  virtual void ClearBuffer();
  // Added after them: transforms ACount consecutive blocks straight from the caller's memory, so
  // large reads are digested without a copy and without a call per block.
  virtual void TransformBlocks(const std::uint8_t* ABlocks, std::size_t ACount) = 0;

  TBytes FCBuffer;
};

// The whole block scheme (state, block loop, padding, length, output, text form) with the MD4
// transform.
class TIdHashMessageDigest4 : public TIdHashMessageDigest {
public:
  TIdHashMessageDigest4();
  static const TIdHashClass ClassType;

  // For a stream without a size (a pipe): the digest of every byte it delivers from its position
  // until a read delivers nothing, which must mean its end (such a stream raises on a read
  // error). Never asks for the size or the position; memory stays constant whatever the length.
  // Beyond the family's usual entry points: archive-digest uses it for pipes.
  TBytes HashStreamToEnd(TStream& AStream);
  String HashStreamToEndAsHex(TStream& AStream);

protected:
  TBytes ComputeHash(TStream& AStream, std::int64_t ASize) override;
  String FormatHashAsHex(const TBytes& AHash) override;
  void TransformBlocks(const std::uint8_t* ABlocks, std::size_t ACount) override;

  std::array<std::uint32_t, 4> FState{};

private:
  // Steps 4 to 9 of the block scheme: AFilled bytes of the last block are in FCBuffer, AMessage
  // bytes were digested in all.
  TBytes FinishDigest(std::size_t AFilled, std::uint64_t AMessage);
};

// MD4's scheme with the MD5 transform.
class TIdHashMessageDigest5 : public TIdHashMessageDigest4 {
public:
  static const TIdHashClass ClassType;

protected:
  void TransformBlocks(const std::uint8_t* ABlocks, std::size_t ACount) override;
};
