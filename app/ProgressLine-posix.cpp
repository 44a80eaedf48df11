#include "ProgressLine-posix.h"

#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

#include "LaunchSequence.h"

namespace {
// The line is redrawn at most this often: a terminal is slow next to the digest.
constexpr std::chrono::milliseconds RedrawInterval{250};

volatile std::sig_atomic_t Interrupted = 0;

extern "C" void NoteInterrupt(int) { Interrupted = 1; }

void WriteToError(const std::string& AText) {
  // A terminal that takes less, or fails, costs a figure, nothing more: the check goes on.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, AText.data(), AText.size());
}

// The terminal's width now (it may be resized during the check), 0 when it tells none.
int TerminalColumns() {
  winsize size{};
  return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? int(size.ws_col) : 0;
}

// Only the foreground's lines: a launcher started in the background would be stopped by its
// first write where the terminal stops background writers, or write over someone else's screen.
bool InForeground() { return ::tcgetpgrp(STDERR_FILENO) == ::getpgrp(); }
} // namespace

String ProgressLineText(std::optional<int> APercent, int AColumns) {
  const String caption(ProgressCaption);
  const String figure =
      APercent ? u"\u2026 " + FromUtf8(std::to_string(*APercent)) + u" %" : String(u"\u2026");
  if (AColumns <= 0) return caption + figure;
  // Room for the widest figure, so the line keeps its length as the figure grows.
  const auto room = std::size_t(AColumns - 1);
  const std::size_t widest = String(u"\u2026 100 %").size();
  if (room < widest) return u"";
  // Without a figure the line never grows: the caption takes what is left.
  return caption.substr(0, room - (APercent ? widest : figure.size())) + figure;
}

TProgressLine::TProgressLine(std::int64_t ATotal)
    : FOnTerminal(::isatty(STDERR_FILENO) == 1),
      FPacer(ATotal, 100, TProgressPacer::Clock::now(), RedrawInterval) {
  Interrupted = 0;
  struct sigaction former {};
  sigaction(SIGINT, nullptr, &former);
  if (former.sa_handler == SIG_IGN) return;
  struct sigaction interrupt {};
  interrupt.sa_handler = NoteInterrupt;
  sigemptyset(&interrupt.sa_mask);
  // Restarted, so a read that Ctrl-C falls into is not taken for a read error.
  interrupt.sa_flags = SA_RESTART;
  FCatchesInterrupt = sigaction(SIGINT, &interrupt, &FFormerInterrupt) == 0;
}

TProgressLine::~TProgressLine() {
  // Back to the start of the line, and everything after it erased.
  if (FDrawn && InForeground()) WriteToError("\r\x1b[K");
  if (FCatchesInterrupt) sigaction(SIGINT, &FFormerInterrupt, nullptr);
}

bool TProgressLine::Advance(std::int64_t ADone) {
  if (Interrupted) {
    if (FOnCancel) std::exchange(FOnCancel, nullptr)();
    return false;
  }
  if (!FOnTerminal) return true;
  if (const std::optional<int> percent = FPacer.Due(ADone, TProgressPacer::Clock::now())) {
    if (!InForeground()) return true;
    const String text = ProgressLineText(
        *percent == TProgressPacer::NoFigure ? std::nullopt : percent, TerminalColumns());
    if (text.empty()) {
      if (FDrawn) WriteToError("\r\x1b[K");
      FDrawn = false;
      return true;
    }
    // Erased after the text: a narrower line than the last leaves nothing of it behind.
    std::string line = "\r";
    line += ToUtf8(text);
    line += "\x1b[K";
    WriteToError(line);
    FDrawn = true;
  }
  return true;
}
