// The one read path of a file open for reading, shared by TFileStream and by standard input
// redirected from a file: a failed read is reported as 0 bytes delivered and its error kept, and
// on Linux writers are shut out by a read lease, or, where none can be had, a file that changed
// while it was read is told, so that its bytes are never taken for one version of the file.
#pragma once

#include <cstdint>

#include "Stream.h"
#include "Text.h"

class TFileReader {
public:
  // AHandle: a HANDLE on Windows, a file descriptor elsewhere, open on a regular file (a file on
  // disk) and not owned; reading goes on from its position. AWhat names it in messages:
  // "file "<full path>"", "standard input". On Linux it takes a read lease on the open file, which
  // shuts writers out as Windows' sharing does; a file open for writing elsewhere (a writable
  // shared mapping included) cannot be leased and raises EFOpenError "Cannot open <AWhat>.
  // <system text>". Where leases cannot be had (a file of another owner, a file system without
  // them), the file's status now is the mark the change check compares with.
  TFileReader(std::intptr_t AHandle, String AWhat);
  // Lets the lease go: standard input's open file may outlive the process.
  ~TFileReader();
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  // Up to ACount bytes from the position; 0 at the end and on a read error, whose system error
  // LastReadError keeps. On Linux raises EReadError "Cannot read <AWhat>. It changed while being
  // read" when a writer has broken the lease (asked after every read, and the lease let go at
  // once, so the writer waits no longer than a read). Without a lease, the same when the file's
  // size, modification time or status change time is no longer what it was at the open (a writer
  // can put the modification time back; no user program can set the status change time back),
  // asked once a read reaches the size the file had at the open or the last size Size gave (a
  // digest reads up to the size it took, so a file that grew or was cut short is seen then), or
  // delivers less than asked: nothing is asked on the way.
  std::int64_t Read(void* ABuffer, std::int64_t ACount);
  // The new position, or -1 with the system's error left for LastSystemError.
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin);
  // The size the system reports, or -1 with the system's error left for LastSystemError.
  std::int64_t Size();
  // The system's error of the last read when it failed, else 0.
  int LastReadError() const { return FLastReadError; }

private:
  std::intptr_t FHandle;
  String FWhat;
  int FLastReadError = 0;
  // On Linux: the lease; without one, the position; the size, modification and status change
  // times at the open, or the error that kept them from being had; the last size given out (-1:
  // none).
  enum class TLease { None, Held, Broken };
  struct TFileTime {
    std::int64_t Seconds = 0;
    std::int64_t Nanoseconds = 0;
    bool operator==(const TFileTime&) const = default;
  };
  TLease FLease = TLease::None;
  std::int64_t FPosition = 0;
  std::int64_t FOpenedSize = 0;
  TFileTime FOpenedModified;
  TFileTime FOpenedStatusChanged;
  int FOpenedError = 0;
  std::int64_t FSizeGiven = -1;

  void RequireUnchanged();
};
