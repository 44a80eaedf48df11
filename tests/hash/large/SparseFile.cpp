#include "SparseFile.h"

TSparseFile::TSparseFile(String AFileName, std::int64_t ASize,
                         std::span<const TFileMarker> AMarkers)
    : FFileName(std::move(AFileName)) {
  try {
    WriteSparseFile(FFileName, ASize, AMarkers);
  } catch (...) {
    RemoveFile(FFileName);
    throw;
  }
}

// A file that cannot be removed stays behind and is replaced by the next run; a destructor must
// not throw.
TSparseFile::~TSparseFile() { RemoveFile(FFileName); }
