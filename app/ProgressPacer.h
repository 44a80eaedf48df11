// When a check's progress is due on the screen: nothing before ProgressDelay, then a figure
// (0 to AScale of the total) whenever it has changed and AInterval has passed since the last.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

class TProgressPacer {
public:
  using Clock = std::chrono::steady_clock;

  TProgressPacer(std::int64_t ATotal, int AScale, Clock::time_point AStart,
                 Clock::duration AInterval);

  // The figure to show now for ADone bytes, or nothing when no new one is due.
  std::optional<int> Due(std::int64_t ADone, Clock::time_point ANow);
  // True once a figure has been given out.
  bool Shown() const { return FShown >= 0; }

private:
  std::int64_t FTotal;
  int FScale;
  Clock::time_point FStart;
  Clock::duration FInterval;
  Clock::time_point FLastShown{};
  int FShown = -1;
};
