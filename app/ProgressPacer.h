// When a check's progress is due on the screen: nothing before ProgressDelay, then a figure
// (0 to AScale of the total) whenever it has changed and AInterval has passed since the last.
// A total of 0 or less is a check of unknown length: NoFigure, once.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

class TProgressPacer {
public:
  using Clock = std::chrono::steady_clock;

  // The progress of a check whose length is unknown (a file whose system tells no size reports
  // 0): shown without a figure, since any figure would be made up.
  static constexpr int NoFigure = -1;

  TProgressPacer(std::int64_t ATotal, int AScale, Clock::time_point AStart,
                 Clock::duration AInterval);

  // The figure to show now for ADone bytes (or NoFigure), or nothing when no new one is due.
  std::optional<int> Due(std::int64_t ADone, Clock::time_point ANow);
  // The total, known only now (a progress begun while the archive's size was still asked): the
  // figures from here on are of ATotal; one given out before stays the last.
  void Begin(std::int64_t ATotal) { FTotal = ATotal; }
  // True once a figure has been given out.
  bool Shown() const { return FShown.has_value(); }

private:
  std::int64_t FTotal;
  int FScale;
  Clock::time_point FStart;
  Clock::duration FInterval;
  Clock::time_point FLastShown{};
  std::optional<int> FShown;
};
