// What the lease tests do to a file from outside its reader: a writer that holds it open before
// the reader comes, a writer that comes while it is read, and a file that cannot be leased at all.
#pragma once

#include <cstddef>
#include <filesystem>

// A writable shared mapping of a whole (non-empty) file, held until destroyed. Its descriptor is
// closed at once: the mapping alone keeps the file open for writing.
class TWritableMapping {
public:
  explicit TWritableMapping(const std::filesystem::path& AFile);
  ~TWritableMapping();
  TWritableMapping(const TWritableMapping&) = delete;
  TWritableMapping& operator=(const TWritableMapping&) = delete;

  char* Bytes() const { return static_cast<char*>(FBytes); }

private:
  void* FBytes;
  std::size_t FSize;
};

// A writer opening the file as any program that writes does, except that it does not wait: 0 when
// it got in at once (no lease, or one let go), else the system's error (EWOULDBLOCK while a
// reader's lease is being broken; the break began all the same, as a waiting writer's would).
int WriterOpens(const std::filesystem::path& AFile);

// While it lives, the calling thread cannot lease AFile: the file belongs to another user
// ("nobody"), and CAP_LEASE, which would lease it all the same, is lowered (root can still read
// and write it). Only root can give a file away: for anyone else Available() is false and nothing
// is changed.
class TUnleasableFile {
public:
  explicit TUnleasableFile(const std::filesystem::path& AFile);
  ~TUnleasableFile();
  TUnleasableFile(const TUnleasableFile&) = delete;
  TUnleasableFile& operator=(const TUnleasableFile&) = delete;

  bool Available() const { return FLowered; }

private:
  bool FLowered = false;
};
