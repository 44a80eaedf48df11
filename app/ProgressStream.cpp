#include "ProgressStream.h"

#include <algorithm>

std::int64_t TProgressStream::Read(void* ABuffer, std::int64_t ACount) {
  const std::int64_t delivered = FInner.Read(ABuffer, ACount);
  if (delivered > 0) FPosition += delivered;
  // A file read again to its end after its size (it had more) starts over from where its size
  // began: the figure stays where it was rather than going back, and stops at the total.
  FDone = std::max(FDone, std::min(FPosition, FTotal));
  // Asked after every read, the failed ones too: the user's answer comes between reads.
  if (!FProgress.Advance(FDone)) throw ECheckCancelled(u"The check was cancelled");
  return delivered;
}

void TProgressStream::Waiting() {
  if (!FProgress.Waiting(FDone)) throw ECheckCancelled(u"The check was cancelled");
}

std::int64_t TProgressStream::Write(const void* ABuffer, std::int64_t ACount) {
  return FInner.Write(ABuffer, ACount);
}

std::int64_t TProgressStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  FPosition = FInner.Seek(AOffset, AOrigin);
  return FPosition;
}
