// The MD4 (RFC 1320) and MD5 (RFC 1321) compression functions over whole 64-byte blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using DigestState = std::array<std::uint32_t, 4>;

void Md4Transform(DigestState& AState, const std::uint8_t* ABlocks, std::size_t ACount);
void Md5Transform(DigestState& AState, const std::uint8_t* ABlocks, std::size_t ACount);
