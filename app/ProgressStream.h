// A stream that tells the check's progress how much of the archive has passed through it, so
// the digest learns nothing about progress.
#pragma once

#include "Exceptions.h"
#include "LauncherPlatform.h"
#include "Stream.h"

// The user cancelled the check: not a failure, the launcher just ends.
ZORX_FAILURE_KIND(ECheckCancelled, Exception);

class TProgressStream final : public TStream {
public:
  // ATotal is the size the progress began with: the figures given to it only move forward, up to
  // ATotal, whatever the file delivers beyond it.
  TProgressStream(TStream& AInner, TCheckProgress& AProgress, std::int64_t ATotal)
      : FInner(AInner), FProgress(AProgress), FTotal(ATotal) {}

  // Raises ECheckCancelled after a read once the user has cancelled.
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  // Tells the progress that time passes while a read waits, so it shows on time and answers the
  // user; raises ECheckCancelled once the user has cancelled.
  void Waiting();
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  std::int64_t Size() override { return FInner.Size(); }

private:
  TStream& FInner;
  TCheckProgress& FProgress;
  // The inner stream's position, kept here so a read costs no seek.
  std::int64_t FPosition = 0;
  std::int64_t FTotal;
  // The last figure given to the progress.
  std::int64_t FDone = 0;
};
