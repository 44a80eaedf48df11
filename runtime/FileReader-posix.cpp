#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include "Exceptions.h"
#include "FileReader.h"
#include "ReadLease-posix.h"
#include "ReadWaiting-posix.h"
#include "SystemError.h"

namespace {

using TFileTime = TFileReader::TFileTime;
using TMark = TFileReader::TMark;

constexpr std::int64_t NanosecondsPerSecond = 1000000000;

// Asked of the file's server itself where there is one: a network or FUSE client would otherwise
// answer with the times it was told a while ago.
TMark MarkOf(int AFd) {
  struct statx status {};
  TMark mark;
  if (::statx(AFd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE | STATX_MTIME | STATX_CTIME,
              &status) != 0) {
    // A sandbox that refuses statx itself: the cached status is all there is.
    struct stat cached {};
    if (errno != ENOSYS || ::fstat(AFd, &cached) != 0) {
      mark.Error = errno;
      return mark;
    }
    mark.Size = std::int64_t(cached.st_size);
    mark.Modified = {cached.st_mtim.tv_sec, cached.st_mtim.tv_nsec};
    mark.StatusChanged = {cached.st_ctim.tv_sec, cached.st_ctim.tv_nsec};
    return mark;
  }
  mark.Size = std::int64_t(status.stx_size);
  mark.Modified = {status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec};
  mark.StatusChanged = {status.stx_ctime.tv_sec, status.stx_ctime.tv_nsec};
  return mark;
}

// A file system whose files only this machine writes: every writer of a leased file breaks the
// lease. Anything else (FUSE, NFS, CIFS, 9p, a cluster's file system, one not known here) may
// have writers elsewhere.
bool WrittenHereOnly(int AFd) {
  struct statfs system {};
  if (::fstatfs(AFd, &system) != 0) return false;
  switch (static_cast<unsigned long>(system.f_type)) {
  case 0xEF53UL:     // ext2, ext3, ext4
  case 0x58465342UL: // xfs
  case 0x9123683EUL: // btrfs
  case 0x01021994UL: // tmpfs
  case 0x858458F6UL: // ramfs
  case 0xF2F52010UL: // f2fs
  case 0x4D44UL:     // fat
  case 0x2011BAB0UL: // exfat
  case 0x5346544EUL: // ntfs
  case 0x794C7630UL: // overlay
  case 0x2FC12FC1UL: // zfs
  case 0xCA451A4EUL: // bcachefs
    return true;
  default:
    return false;
  }
}

// How coarse the file system's clock may be, judged by the times it gave: whole seconds may be
// two (FAT keeps two), else the largest power of ten that divides them (a file system keeping
// tenths of microseconds, hundredths of a second).
std::int64_t GrainOf(const TFileTime* ATimes, int ACount) {
  const auto dividesAll = [&](std::int64_t AGrain) {
    return std::all_of(ATimes, ATimes + ACount,
                       [&](const TFileTime& ATime) { return ATime.Nanoseconds % AGrain == 0; });
  };
  if (dividesAll(NanosecondsPerSecond)) return 2 * NanosecondsPerSecond;
  std::int64_t grain = 1;
  while (dividesAll(grain * 10))
    grain *= 10;
  return grain;
}

// A file's time comes from the system's coarse clock, which lags the real time by up to a tick.
std::int64_t ClockTick() {
  struct timespec resolution {};
  if (::clock_getres(CLOCK_REALTIME_COARSE, &resolution) != 0) return 10000000;
  return std::max<std::int64_t>(resolution.tv_sec * NanosecondsPerSecond + resolution.tv_nsec, 1);
}

TFileTime Now() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return {now.tv_sec, now.tv_nsec};
}

// ATime less ANow in nanoseconds, as far as it matters here: times more than Far seconds away
// (one in the year 2300 included) are as far as Far.
std::int64_t Since(const TFileTime& ATime, const TFileTime& ANow) {
  constexpr std::int64_t Far = 10;
  const std::int64_t seconds = std::clamp<std::int64_t>(ATime.Seconds - ANow.Seconds, -Far, Far);
  return seconds * NanosecondsPerSecond + ATime.Nanoseconds - ANow.Nanoseconds;
}

} // namespace

TFileReader::TFileReader(std::intptr_t AHandle, String AWhat, bool ALease)
    : FHandle(AHandle), FWhat(std::move(AWhat)) {
  const int leaseError = ALease ? TakeReadLease(int(FHandle)) : EINVAL;
  // Open for writing elsewhere: refused, as Windows refuses an open that would share the file
  // with a writer.
  if (leaseError == EAGAIN) {
    throw EFOpenError(u"Cannot open " + FWhat + u". " + SysErrorMessage(leaseError));
  }
  if (leaseError == 0) {
    FLease = TLease::Held;
    // Elsewhere a server's writer can put the modification time back unseen by the lease.
    if (WrittenHereOnly(int(FHandle))) FCompared = TCompared::None;
  }
  // Taken after the lease: a writer before it is either shut out or in the mark.
  FMark = MarkOf(int(FHandle));
  const off_t position = ::lseek(int(FHandle), 0, SEEK_CUR);
  FPosition = position < 0 ? 0 : std::int64_t(position);
}

TFileReader::~TFileReader() {
  if (FLease == TLease::Held) LetGoOfReadLease(int(FHandle));
}

void TFileReader::RequireUnchanged() {
  bool changed = FLease == TLease::Broken;
  if (FLease == TLease::Held && !ReadLeaseHeld(int(FHandle))) changed = true;
  int error = FMark.Error;
  if (!changed && error == 0) {
    const TMark now = MarkOf(int(FHandle));
    error = now.Error;
    changed = error == 0 &&
              (now.Size != FMark.Size ||
               (FCompared != TCompared::None && !(now.Modified == FMark.Modified)) ||
               (FCompared == TCompared::Both && !(now.StatusChanged == FMark.StatusChanged)));
  }
  if (!changed && error == 0) return;
  // A writer may be waiting for it: let go at once.
  if (FLease == TLease::Held) {
    LetGoOfReadLease(int(FHandle));
    FLease = TLease::Broken;
  }
  if (changed) throw EReadError(u"Cannot read " + FWhat + u". It changed while being read");
  throw EReadError(u"Cannot read " + FWhat + u". " + SysErrorMessage(error));
}

// A writer within the same tick of the file system's clock as the file's last change leaves its
// times as they were. So the times of a file changed that recently prove nothing: the first read
// waits until a tick and the grain of its times have passed since then, the times after which
// any change moves them, and the file is asked again. A file whose times are all older than that,
// or ahead of it (another clock's), waits not at all.
void TFileReader::WaitUntilTimesTell() {
  if (FMark.Error != 0 || FCompared == TCompared::None) return;
  const TFileTime compared[] = {FMark.Modified, FMark.StatusChanged};
  const TFileTime now = Now();
  const std::int64_t margin = GrainOf(compared, 2) + 2 * ClockTick();
  // Each time on its own: a modification time set ahead leaves a status change time that may
  // still be in its tick.
  std::int64_t wait = 0;
  for (const TFileTime& at : compared) {
    const std::int64_t since = Since(at, now);
    if (since + margin > 0 && since <= margin) wait = std::max(wait, since + margin);
  }
  if (wait == 0) return;
  const struct timespec until = {
      time_t(now.Seconds + (now.Nanoseconds + wait) / NanosecondsPerSecond),
      long((now.Nanoseconds + wait) % NanosecondsPerSecond)};
  while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
  RequireUnchanged();
}

std::int64_t TFileReader::Read(void* ABuffer, std::int64_t ACount) {
  if (ACount <= 0) return 0;
  if (!FReadBefore) {
    FReadBefore = true;
    WaitUntilTimesTell();
  }
  const auto count = std::size_t(std::min<std::int64_t>(ACount, 1 << 30));
  const ssize_t delivered = ReadWaiting(int(FHandle), ABuffer, count);
  const int error = delivered < 0 ? errno : 0;
  if (delivered > 0) FPosition += delivered;
  if (FPosition >= FMark.Size || (FSizeGiven >= 0 && FPosition >= FSizeGiven) ||
      std::size_t(std::max<ssize_t>(delivered, 0)) < count) {
    RequireUnchanged();
  } else if (FLease == TLease::Held && !ReadLeaseHeld(int(FHandle))) {
    RequireUnchanged();
  }
  // Kept only once the file is known unchanged: a change is the reason then.
  FLastReadError = error;
  return delivered < 0 ? 0 : delivered;
}

std::int64_t TFileReader::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  const int whence = AOrigin == TSeekOrigin::soBeginning ? SEEK_SET
                     : AOrigin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                         : SEEK_END;
  const off_t position = ::lseek(int(FHandle), off_t(AOffset), whence);
  if (position < 0) return -1;
  FPosition = std::int64_t(position);
  return FPosition;
}

std::int64_t TFileReader::Size() {
  struct stat status {};
  if (::fstat(int(FHandle), &status) != 0) return -1;
  FSizeGiven = std::int64_t(status.st_size);
  return FSizeGiven;
}
