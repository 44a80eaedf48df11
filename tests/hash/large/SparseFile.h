// A file that is mostly holes, with a few bytes written at known offsets; removed again when the
// object goes, also when a test fails.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "Text.h"

struct TFileMarker {
  std::int64_t Offset;
  std::string_view Bytes;
};

class TSparseFile {
public:
  TSparseFile(String AFileName, std::int64_t ASize, std::span<const TFileMarker> AMarkers);
  TSparseFile(const TSparseFile&) = delete;
  TSparseFile& operator=(const TSparseFile&) = delete;
  ~TSparseFile();

  const String& FileName() const { return FFileName; }

private:
  String FFileName;
};

// Platform part: creates or replaces the file (raising EWriteError on failure), and removes it.
void WriteSparseFile(const String& AFileName, std::int64_t ASize,
                     std::span<const TFileMarker> AMarkers);
bool RemoveFile(const String& AFileName);
