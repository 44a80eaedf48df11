/*
 * Computes the rectangles in one pass, with no system calls: widths first, from the button out to
 * the client area, then heights from the text line down. Each step reads fields set by earlier
 * ones, so their order matters.
 */
#include "ProgressLayout.h"

#include <algorithm>

namespace {
// The layout at 96 DPI: the smallest window, and the room around the texts.
constexpr std::int64_t MinClientWidth = 360, Margin = 16;
constexpr std::int64_t TextTop = 14, MinTextHeight = 20, TextToBar = 8;
constexpr std::int64_t BarHeight = 18, BarToButton = 14, BottomMargin = 12;
constexpr std::int64_t MinButtonWidth = 88, MinButtonHeight = 26;
// The button's edge and focus frame around its caption.
constexpr std::int64_t ButtonPaddingX = 12, ButtonPaddingY = 5;
} // namespace

TProgressLayout LayOutProgress(std::uint32_t ADpi, TLayoutSize AText, TLayoutSize ACaption,
                               TLayoutSize AAtLeast) {
  const std::int64_t dpi = LayoutDpi(ADpi);
  // Rounded up, so that no margin shrinks below its 96-DPI share.
  const auto scaled = [dpi](std::int64_t AUnits) { return (AUnits * dpi + 95) / 96; };
  const std::int64_t margin = scaled(Margin);

  TProgressLayout layout;
  layout.Button.Width =
      std::max(scaled(MinButtonWidth), ACaption.Width + 2 * scaled(ButtonPaddingX));
  layout.Button.Height =
      std::max(scaled(MinButtonHeight), ACaption.Height + 2 * scaled(ButtonPaddingY));
  // The widest need wins: at 96 DPI a 400-pixel text gives 400 + 2 * 16 = 432, over the minimum of
  // 360.
  layout.Client.Width = std::max({scaled(MinClientWidth), AText.Width + 2 * margin,
                                  layout.Button.Width + 2 * margin, AAtLeast.Width});
  const std::int64_t inner = layout.Client.Width - 2 * margin;

  layout.Text = {margin, scaled(TextTop), inner, std::max(scaled(MinTextHeight), AText.Height)};
  // Hangs from the text's final height, so a taller text pushes bar and button down: at 96 DPI, 14
  // + 20 + 8 = 42.
  layout.Bar = {margin, layout.Text.Top + layout.Text.Height + scaled(TextToBar), inner,
                scaled(BarHeight)};
  layout.Button.Left = layout.Client.Width - margin - layout.Button.Width;
  layout.Button.Top = layout.Bar.Top + layout.Bar.Height + scaled(BarToButton);
  // Extra height from AAtLeast stays empty below the button.
  layout.Client.Height =
      std::max(layout.Button.Top + layout.Button.Height + scaled(BottomMargin), AAtLeast.Height);
  return layout;
}
