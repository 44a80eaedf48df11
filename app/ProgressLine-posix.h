// The check's progress on Linux: one line on standard error, when that is a terminal, and
// Ctrl-C to cancel.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>

#include "LauncherPlatform.h"
#include "ProgressPacer.h"
#include "Text.h"

class TProgressLine final : public TCheckProgress {
public:
  // Ctrl-C cancels, unless whoever started the launcher had it ignored (a shell does so for a
  // program it starts in the background): then it stays ignored.
  // ATotal of 0 or less: a size the system did not tell (procfs, some FUSE and network file
  // systems), so the line shows no figure.
  explicit TProgressLine(std::int64_t ATotal);
  // Erases the line, when the launcher is in the terminal's foreground (from the background the
  // erase would stop it where the terminal stops background writers, or wipe the shell's line),
  // and gives Ctrl-C back to what it did before.
  ~TProgressLine() override;

  bool Advance(std::int64_t ADone) override;
  // The check's total, once the archive's size is known: the line shown while the launcher
  // waited for the archive gets its figure from now on.
  void Begin(std::int64_t ATotal) { FPacer.Begin(ATotal); }
  // Called once, when Ctrl-C is first seen.
  void OnCancel(std::function<void()> AOnCancel) { FOnCancel = std::move(AOnCancel); }

private:
  bool FOnTerminal;
  bool FCatchesInterrupt = false;
  TProgressPacer FPacer;
  struct sigaction FFormerInterrupt {};
  // Whether a line is on the screen now.
  bool FDrawn = false;
  std::function<void()> FOnCancel;
};

// The line for APercent (none: a check of unknown length, the caption and "…" alone) on a
// terminal AColumns wide (0: a width it does not know): the caption cut short to leave the figure
// room, never reaching the last column (where a terminal may wrap at once), or nothing when not
// even a figure fits.
String ProgressLineText(std::optional<int> APercent, int AColumns);
