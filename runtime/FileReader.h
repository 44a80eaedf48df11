// The one read path of a file open for reading, shared by TFileStream and by standard input
// redirected from a file: a failed read is reported as 0 bytes delivered and its error kept, and
// on Linux a file that changed while it was read is told, by a read lease against writers on this
// machine and by its size and times against the rest (a file server's writers, a file cut short),
// so that its bytes are never taken for one version of the file.
#pragma once

#include <cstdint>

#include "Stream.h"
#include "Text.h"

class TFileReader {
public:
  // AHandle: a HANDLE on Windows, a file descriptor elsewhere, open on a regular file (a file on
  // disk) and not owned; reading goes on from its position. AWhat names it in messages:
  // "file "<full path>"", "standard input". On Linux the file's size and times now are the mark
  // the change check compares with, and, unless ALease is false (an open file that others share
  // and that may outlive the process), it takes a read lease on the open file, which shuts
  // writers on this machine out as Windows' sharing does; a file open for writing elsewhere (a
  // writable shared mapping included) cannot be leased and raises EFOpenError "Cannot open
  // <AWhat>. <system text>".
  TFileReader(std::intptr_t AHandle, String AWhat, bool ALease = true);
  // Lets the lease go.
  ~TFileReader();
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  // Up to ACount bytes from the position; 0 at the end and on a read error, whose system error
  // LastReadError keeps. On Linux raises EReadError "Cannot read <AWhat>. It changed while being
  // read":
  // - when a writer on this machine has broken the lease (asked after every read, and the lease
  //   let go at once, so the writer waits no longer than a read);
  // - when the file's size, and the times compared, are no longer the mark's, asked once a read
  //   reaches the mark's size or the last size Size gave, or delivers less than asked (a file cut
  //   short): nothing is asked on the way. The modification and status change times are compared
  //   (the latter catches a writer that put the former back), except under a lease on a file
  //   system whose writers are all on this machine (a local disk, tmpfs): none there, as the lease
  //   sees them all, so a change of metadata alone is no change.
  // Before the first read, a file whose compared times are too recent to tell a later change in
  // the same tick of the file system's clock is waited for until they can, and asked again.
  std::int64_t Read(void* ABuffer, std::int64_t ACount);
  // The new position, or -1 with the system's error left for LastSystemError.
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin);
  // The size the system reports, or -1 with the system's error left for LastSystemError.
  std::int64_t Size();
  // The system's error of the last read when it failed, else 0.
  int LastReadError() const { return FLastReadError; }

  // On Linux, a file's time as kept, in seconds and nanoseconds: one count of nanoseconds
  // overflows after the year 2262.
  struct TFileTime {
    std::int64_t Seconds = 0;
    std::int64_t Nanoseconds = 0;
    bool operator==(const TFileTime&) const = default;
  };
  // The size and times a change is told by, or the error that kept them from being had.
  struct TMark {
    int Error = 0;
    std::int64_t Size = 0;
    TFileTime Modified;
    TFileTime StatusChanged;
  };

private:
  std::intptr_t FHandle;
  String FWhat;
  int FLastReadError = 0;
  // On Linux: the lease, the times compared with the mark's, the position, the mark taken at the
  // open, whether a read has been made, and the last size given out (-1: none).
  enum class TLease { None, Held, Broken };
  enum class TCompared { None, Both };
  TLease FLease = TLease::None;
  TCompared FCompared = TCompared::Both;
  std::int64_t FPosition = 0;
  TMark FMark;
  bool FReadBefore = false;
  std::int64_t FSizeGiven = -1;

  void RequireUnchanged();
  void WaitUntilTimesTell();
};
