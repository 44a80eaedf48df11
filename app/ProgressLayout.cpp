#include "ProgressLayout.h"

#include <algorithm>

namespace {
// The layout at 96 DPI: the smallest window, and the room around the texts.
constexpr int MinClientWidth = 360, Margin = 16;
constexpr int TextTop = 14, MinTextHeight = 20, TextToBar = 8;
constexpr int BarHeight = 18, BarToButton = 14, BottomMargin = 12;
constexpr int MinButtonWidth = 88, MinButtonHeight = 26;
// The button's edge and focus frame around its caption.
constexpr int ButtonPaddingX = 12, ButtonPaddingY = 5;
} // namespace

TProgressLayout LayOutProgress(int ADpi, TLayoutSize AText, TLayoutSize ACaption,
                               TLayoutSize AAtLeast) {
  // Rounded up, so that no margin shrinks below its 96-DPI share.
  const auto scaled = [ADpi](int AUnits) { return (AUnits * ADpi + 95) / 96; };
  const int margin = scaled(Margin);

  TProgressLayout layout;
  layout.Button.Width =
      std::max(scaled(MinButtonWidth), ACaption.Width + 2 * scaled(ButtonPaddingX));
  layout.Button.Height =
      std::max(scaled(MinButtonHeight), ACaption.Height + 2 * scaled(ButtonPaddingY));
  layout.Client.Width = std::max({scaled(MinClientWidth), AText.Width + 2 * margin,
                                  layout.Button.Width + 2 * margin, AAtLeast.Width});
  const int inner = layout.Client.Width - 2 * margin;

  layout.Text = {margin, scaled(TextTop), inner, std::max(scaled(MinTextHeight), AText.Height)};
  layout.Bar = {margin, layout.Text.Top + layout.Text.Height + scaled(TextToBar), inner,
                scaled(BarHeight)};
  layout.Button.Left = layout.Client.Width - margin - layout.Button.Width;
  layout.Button.Top = layout.Bar.Top + layout.Bar.Height + scaled(BarToButton);
  layout.Client.Height =
      std::max(layout.Button.Top + layout.Button.Height + scaled(BottomMargin), AAtLeast.Height);
  return layout;
}
