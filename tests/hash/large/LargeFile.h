// The test file over 4 GiB: zeros, with marker bytes at the start, across the 4 GiB boundary
// and at the very end.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Bytes.h"
#include "SparseFile.h"

inline constexpr std::int64_t FourGiB = std::int64_t(1) << 32;
// Not a whole number of blocks, so the last block is a partial one.
inline constexpr std::int64_t LargeFileSize = FourGiB + (1 << 20) + 37;

inline constexpr TFileMarker LargeFileMarkers[] = {
    {0, "Data\\English.big head"},
    {FourGiB - 3, "across 4 GiB"},
    {LargeFileSize - 4, "tail"},
};

// md5sum over a file of this shape, made once with truncate and dd (seek=offset conv=notrunc)
// and once by large_file_md5sum_check, the test that keeps checking md5sum still says so.
inline constexpr char16_t LargeFileMd5[] = u"1A14B8CBC215177CF51D449F831FD9DB";

// The bytes [AStart, AStart + ACount) of such a file.
inline TBytes LargeFileBytes(std::int64_t AStart, std::int64_t ACount) {
  TBytes bytes(std::size_t(ACount), 0);
  for (const TFileMarker& marker : LargeFileMarkers) {
    for (std::size_t i = 0; i < marker.Bytes.size(); ++i) {
      const std::int64_t at = marker.Offset + std::int64_t(i) - AStart;
      if (at >= 0 && at < ACount) bytes[std::size_t(at)] = std::uint8_t(marker.Bytes[i]);
    }
  }
  return bytes;
}
