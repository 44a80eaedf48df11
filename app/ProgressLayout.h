// Where the progress window's parts go: a layout written in 96-DPI units, scaled to the window's
// DPI, and grown wherever the texts, measured in the font they are shown in, need more room.
#pragma once

#include <cstdint>

// In 64 bits: any DPI the system can report, times the layout's widest part, fits, where an int
// would overflow.
struct TLayoutSize {
  std::int64_t Width = 0, Height = 0;
};

struct TLayoutRect {
  std::int64_t Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TProgressLayout {
  TLayoutSize Client;
  TLayoutRect Text, Bar, Button;
};

// The DPI to lay out for: ADpi, or 96 where the system gives none (0).
constexpr std::uint32_t LayoutDpi(std::uint32_t ADpi) { return ADpi != 0 ? ADpi : 96; }

// ADpi: the window's (see LayoutDpi); AText and ACaption: the line's and the button caption's
// extents in pixels; AAtLeast: a client area the window already has, which the line, the bar and
// the button then fill to its right edge. At 96 DPI with the message font's texts this is a
// 360 x 112 client area.
TProgressLayout LayOutProgress(std::uint32_t ADpi, TLayoutSize AText, TLayoutSize ACaption,
                               TLayoutSize AAtLeast = {});
