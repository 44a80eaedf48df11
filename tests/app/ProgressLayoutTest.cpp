// The progress window's layout at each scale: today's 360 x 112 at 100 %, grown with the scale
// and with whatever the texts need, every text inside its control with room around it, and no
// control over another or outside the client area.
#include <gtest/gtest.h>

#include "ProgressLayout.h"

namespace {

struct TLayoutCase {
  const char* Name;
  int Dpi;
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

TEST(ProgressLayout, EveryTextHeldEveryControlInItsPlace) {
  for (const TLayoutCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    const TProgressLayout layout = LayOutProgress(c.Dpi, c.Text, c.Caption);
    // Never smaller than the window at 100 %, scaled.
    EXPECT_GE(layout.Client.Width, 360 * c.Dpi / 96);
    EXPECT_GE(layout.Client.Height, 112 * c.Dpi / 96);
    EXPECT_GE(layout.Text.Width, c.Text.Width);
    EXPECT_GE(layout.Text.Height, c.Text.Height);
    // The button's edge and focus frame need a few pixels on each side of the caption.
    EXPECT_GE(layout.Button.Width, c.Caption.Width + 2 * 8 * c.Dpi / 96);
    EXPECT_GE(layout.Button.Height, c.Caption.Height + 2 * 4 * c.Dpi / 96);
    for (const TLayoutRect& part : {layout.Text, layout.Bar, layout.Button})
      EXPECT_TRUE(Inside(part, layout.Client)) << part.Left << "," << part.Top;
    EXPECT_LE(layout.Text.Top + layout.Text.Height, layout.Bar.Top);
    EXPECT_LE(layout.Bar.Top + layout.Bar.Height, layout.Button.Top);
    // A margin on the left as wide as on the right.
    EXPECT_EQ(layout.Text.Left, layout.Client.Width - layout.Button.Left - layout.Button.Width);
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
  int width = 0, height = 0;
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
