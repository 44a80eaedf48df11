#include "ProgressLine-posix.h"

#include <string>
#include <unistd.h>

#include "LaunchSequence.h"

namespace {
// The line is redrawn at most this often: a terminal is slow next to the digest.
constexpr std::chrono::milliseconds RedrawInterval{250};

volatile std::sig_atomic_t Interrupted = 0;

extern "C" void NoteInterrupt(int) { Interrupted = 1; }

void WriteToError(const std::string& AText) {
  // A terminal that takes less, or fails, costs a figure, nothing more.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, AText.data(), AText.size());
}
} // namespace

TProgressLine::TProgressLine(std::int64_t ATotal)
    : FOnTerminal(::isatty(STDERR_FILENO) == 1),
      FPacer(ATotal, 100, TProgressPacer::Clock::now(), RedrawInterval) {
  Interrupted = 0;
  struct sigaction interrupt {};
  interrupt.sa_handler = NoteInterrupt;
  sigemptyset(&interrupt.sa_mask);
  // Restarted, so a read that Ctrl-C falls into is not taken for a read error.
  interrupt.sa_flags = SA_RESTART;
  sigaction(SIGINT, &interrupt, &FFormerInterrupt);
}

TProgressLine::~TProgressLine() {
  // Back to the start of the line, and everything after it erased.
  if (FOnTerminal && FPacer.Shown()) WriteToError("\r\x1b[K");
  sigaction(SIGINT, &FFormerInterrupt, nullptr);
}

bool TProgressLine::Advance(std::int64_t ADone) {
  if (Interrupted) return false;
  if (!FOnTerminal) return true;
  if (const std::optional<int> percent = FPacer.Due(ADone, TProgressPacer::Clock::now())) {
    std::string line = "\r";
    line += ToUtf8(String(ProgressCaption));
    line += "\u2026 " + std::to_string(*percent) + " %";
    WriteToError(line);
  }
  return true;
}
