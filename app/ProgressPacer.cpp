#include "ProgressPacer.h"

#include <algorithm>

#include "LauncherPlatform.h"

TProgressPacer::TProgressPacer(std::int64_t ATotal, int AScale, Clock::time_point AStart,
                               Clock::duration AInterval)
    : FTotal(ATotal), FScale(AScale), FStart(AStart), FInterval(AInterval) {}

std::optional<int> TProgressPacer::Due(std::int64_t ADone, Clock::time_point ANow) {
  if (ANow - FStart < ProgressDelay) return std::nullopt;
  if (Shown() && ANow - FLastShown < FInterval) return std::nullopt;
  // In floating point: bytes times the scale would overflow 64 bits near the largest files.
  const int figure =
      FTotal <= 0 ? NoFigure
                  : int(std::clamp(double(ADone) * FScale / double(FTotal), 0.0, double(FScale)));
  // Never backwards, and never the same figure twice.
  if (FShown && figure <= *FShown) return std::nullopt;
  FShown = figure;
  FLastShown = ANow;
  return figure;
}
