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
  // Transforms FCBuffer.
  virtual void TransformBlock() { TransformBlocks(FCBuffer.data(), 1); }
  // Transforms ACount consecutive blocks straight from the caller's memory, so large reads are
  // digested without a copy and without a call per block.
  virtual void TransformBlocks(const std::uint8_t* ABlocks, std::size_t ACount) = 0;
  virtual void ClearBuffer();

  TBytes FCBuffer;
};

// The whole block scheme (state, block loop, padding, length, output, text form) with the MD4
// transform.
class TIdHashMessageDigest4 : public TIdHashMessageDigest {
public:
  TIdHashMessageDigest4();
  static const TIdHashClass ClassType;

protected:
  TBytes ComputeHash(TStream& AStream, std::int64_t ASize) override;
  String FormatHashAsHex(const TBytes& AHash) override;
  void TransformBlocks(const std::uint8_t* ABlocks, std::size_t ACount) override;

  std::array<std::uint32_t, 4> FState{};
};

// MD4's scheme with the MD5 transform.
class TIdHashMessageDigest5 : public TIdHashMessageDigest4 {
public:
  static const TIdHashClass ClassType;

protected:
  void TransformBlocks(const std::uint8_t* ABlocks, std::size_t ACount) override;
};
