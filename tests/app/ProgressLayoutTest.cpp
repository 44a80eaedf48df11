// The progress window's layout at each scale: today's 360 x 112 at 100 %, grown with the scale
// and with whatever the texts need, every text inside its control with room around it, and no
// control over another or outside the client area.
#include <gtest/gtest.h>

#include <cstdint>

#include "ProgressLayout.h"

namespace {

struct TLayoutCase {
  const char* Name;
  std::uint32_t Dpi;
  TLayoutSize Text, Caption;
};

// The texts as the message font measures them at each scale (Tahoma 8 pt and its sizes up), in
// rising order; then a font far larger than the scale, and a longer wording in a small font.
constexpr int ScaleCount = 5;
const TLayoutCase Cases[] = {
    {"100 %", 96, {150, 13}, {33, 13}},        {"125 %", 120, {186, 17}, {41, 17}},
    {"150 %", 144, {226, 20}, {50, 20}},       {"200 %", 192, {302, 26}, {66, 26}},
    {"300 %", 288, {452, 39}, {99, 39}},       {"large font at 100 %", 96, {420, 40}, {130, 40}},
    {"long wording", 96, {900, 13}, {33, 13}},
};

bool Inside(const TLayoutRect& ARect, TLayoutSize AClient) {
  return ARect.Left >= 0 && ARect.Top >= 0 && ARect.Left + ARect.Width <= AClient.Width &&
         ARect.Top + ARect.Height <= AClient.Height;
}

// Each text held and each control in its place, at ADpi (0: 96).
void ExpectInPlace(const TProgressLayout& ALayout, std::uint32_t ADpi, TLayoutSize AText,
                   TLayoutSize ACaption) {
  const std::int64_t dpi = ADpi == 0 ? 96 : ADpi;
  // Never smaller than the window at 100 %, scaled.
  EXPECT_GE(ALayout.Client.Width, 360 * dpi / 96);
  EXPECT_GE(ALayout.Client.Height, 112 * dpi / 96);
  EXPECT_GE(ALayout.Text.Width, AText.Width);
  EXPECT_GE(ALayout.Text.Height, AText.Height);
  // The button's edge and focus frame need a few pixels on each side of the caption.
  EXPECT_GE(ALayout.Button.Width, ACaption.Width + 2 * 8 * dpi / 96);
  EXPECT_GE(ALayout.Button.Height, ACaption.Height + 2 * 4 * dpi / 96);
  for (const TLayoutRect& part : {ALayout.Text, ALayout.Bar, ALayout.Button})
    EXPECT_TRUE(Inside(part, ALayout.Client)) << part.Left << "," << part.Top;
  EXPECT_LE(ALayout.Text.Top + ALayout.Text.Height, ALayout.Bar.Top);
  EXPECT_LE(ALayout.Bar.Top + ALayout.Bar.Height, ALayout.Button.Top);
  // A margin on the left as wide as on the right.
  EXPECT_EQ(ALayout.Text.Left, ALayout.Client.Width - ALayout.Button.Left - ALayout.Button.Width);
}

TEST(ProgressLayout, EveryTextHeldEveryControlInItsPlace) {
  for (const TLayoutCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    ExpectInPlace(LayOutProgress(c.Dpi, c.Text, c.Caption), c.Dpi, c.Text, c.Caption);
  }
}

// At DPIs no monitor has, but a system may report: the 100 % window in proportion, in 64 bits;
// and a system that reports none (0) gets the 100 % window, not one without margins.
TEST(ProgressLayout, AnyDpiTheSystemReportsInProportionAndNoneAs96) {
  struct TScaleCase {
    const char* Name;
    std::uint32_t Dpi;
    std::int64_t Width, Height, Margin, ButtonWidth;
  };
  const TScaleCase cases[] = {
      {"none", 0, 360, 112, 16, 88},
      {"10^6", 1000000, 3750000, 1166670, 166667, 916667},
      // Where the widest part times the DPI no longer fits in an int, though the window would.
      {"10^7", 10000000, 37500000, 11666670, 1666667, 9166667},
      {"the largest", UINT32_MAX, 16106127357, 5010795182, 715827883, 3937053354},
  };
  const TLayoutSize text{150, 13}, caption{33, 13};
  for (const TScaleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TProgressLayout layout = LayOutProgress(c.Dpi, text, caption);
    EXPECT_EQ(layout.Client.Width, c.Width);
    EXPECT_EQ(layout.Client.Height, c.Height);
    EXPECT_EQ(layout.Text.Left, c.Margin);
    EXPECT_EQ(layout.Button.Width, c.ButtonWidth);
    ExpectInPlace(layout, c.Dpi, text, caption);
  }
}

TEST(ProgressLayout, AtOneHundredPercentAsBefore) {
  const TProgressLayout layout = LayOutProgress(96, {150, 13}, {33, 13});
  EXPECT_EQ(layout.Client.Width, 360);
  EXPECT_EQ(layout.Client.Height, 112);
  EXPECT_EQ(layout.Button.Width, 88);
  EXPECT_EQ(layout.Button.Height, 26);
}

TEST(ProgressLayout, GrowsWithTheScale) {
  std::int64_t width = 0, height = 0;
  for (int i = 0; i < ScaleCount; ++i) {
    const TLayoutCase& c = Cases[i];
    const TProgressLayout layout = LayOutProgress(c.Dpi, c.Text, c.Caption);
    EXPECT_GT(layout.Client.Width, width) << c.Name;
    EXPECT_GT(layout.Client.Height, height) << c.Name;
    width = layout.Client.Width;
    height = layout.Client.Height;
  }
}

TEST(ProgressLayout, FillsALargerClientArea) {
  const TProgressLayout layout = LayOutProgress(96, {150, 13}, {33, 13}, {500, 200});
  EXPECT_EQ(layout.Client.Width, 500);
  EXPECT_EQ(layout.Client.Height, 200);
  EXPECT_EQ(layout.Text.Left + layout.Text.Width, 500 - 16);
  EXPECT_EQ(layout.Button.Left + layout.Button.Width, 500 - 16);
}

} // namespace
