#include "ProgressStream.h"

std::int64_t TProgressStream::Read(void* ABuffer, std::int64_t ACount) {
  const std::int64_t delivered = FInner.Read(ABuffer, ACount);
  FPosition += delivered;
  // Asked after every read, the failed ones too: the user's answer comes between reads.
  if (!FProgress.Advance(FPosition)) throw ECheckCancelled(u"The check was cancelled");
  return delivered;
}

std::int64_t TProgressStream::Write(const void* ABuffer, std::int64_t ACount) {
  return FInner.Write(ABuffer, ACount);
}

std::int64_t TProgressStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  FPosition = FInner.Seek(AOffset, AOrigin);
  return FPosition;
}
