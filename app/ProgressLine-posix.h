// The check's progress on Linux: one line on standard error, when that is a terminal, and
// Ctrl-C to cancel.
#pragma once

#include <csignal>
#include <cstdint>

#include "LauncherPlatform.h"
#include "ProgressPacer.h"

class TProgressLine final : public TCheckProgress {
public:
  explicit TProgressLine(std::int64_t ATotal);
  // Erases the line and gives Ctrl-C back to what it did before.
  ~TProgressLine() override;

  bool Advance(std::int64_t ADone) override;

private:
  bool FOnTerminal;
  TProgressPacer FPacer;
  struct sigaction FFormerInterrupt {};
};
