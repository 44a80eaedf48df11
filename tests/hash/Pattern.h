// A test input whose blocks all differ.
#pragma once

#include <cstddef>

#include "Bytes.h"

// Bytes i % 251: a period prime to the block size.
inline TBytes Pattern(std::size_t ACount) {
  TBytes bytes(ACount);
  for (std::size_t i = 0; i < ACount; ++i)
    bytes[i] = std::uint8_t(i % 251);
  return bytes;
}
