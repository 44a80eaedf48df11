// Where the progress window's parts go: a layout written in 96-DPI units, scaled to the window's
// DPI, and grown wherever the texts, measured in the font they are shown in, need more room.
#pragma once

struct TLayoutSize {
  int Width = 0, Height = 0;
};

struct TLayoutRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TProgressLayout {
  TLayoutSize Client;
  TLayoutRect Text, Bar, Button;
};

// ADpi: the window's; AText and ACaption: the line's and the button caption's extents in pixels;
// AAtLeast: a client area the window already has, which the line, the bar and the button then
// fill to its right edge. At 96 DPI with the message font's texts this is a 360 x 112 client area.
TProgressLayout LayOutProgress(int ADpi, TLayoutSize AText, TLayoutSize ACaption,
                               TLayoutSize AAtLeast = {});
