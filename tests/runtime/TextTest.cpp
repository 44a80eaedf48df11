#include <gtest/gtest.h>

#include "Text.h"

namespace {

struct TTrimCase {
  const char* Name;
  std::u16string_view Text;
  std::u16string_view Expected;
};

void PrintTo(const TTrimCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class TrimSystemMessageCases : public testing::TestWithParam<TTrimCase> {};

// System texts end with ".\r\n" on Windows; only the tail is trimmed.
TEST_P(TrimSystemMessageCases, RemovesTrailingSpacesControlsAndDots) {
  EXPECT_EQ(TrimSystemMessage(String(GetParam().Text)), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimSystemMessageCases,
    testing::Values(TTrimCase{"Empty", u"", u""},
                    TTrimCase{"WindowsText", u"Access is denied.\r\n", u"Access is denied"},
                    TTrimCase{"NothingToTrim", u"No such file or directory",
                              u"No such file or directory"},
                    TTrimCase{"MixedTail", u"Mixed . \t.\r\n\x01 . ", u"Mixed"},
                    TTrimCase{"InnerDotsKept", u"v1.2 file.name stays", u"v1.2 file.name stays"},
                    TTrimCase{"LeadingSpacesKept", u"  leading kept.", u"  leading kept"},
                    TTrimCase{"OtherPunctuationKept", u"Ends with colon:\n", u"Ends with colon:"},
                    TTrimCase{"OnlyTrimmable", u". \r\n...", u""}),
    [](const testing::TestParamInfo<TTrimCase>& AInfo) { return AInfo.param.Name; });

TEST(Utf8, RoundTripsThroughUtf16) {
  const String text = u"Nesouhlasí verze hry \U0001F600";
  const std::string utf8 = ToUtf8(text);
  EXPECT_EQ(utf8, "Nesouhlas\xC3\xAD verze hry \xF0\x9F\x98\x80");
  EXPECT_EQ(FromUtf8(utf8), text);
}

} // namespace
