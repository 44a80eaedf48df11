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

// Names as the system gives them: every byte sequence comes back exactly, and text that is UTF-8
// reads as UTF-8, so a name that is not (ISO-8859-2, stray bytes) never turns into another one.
struct TSystemBytesCase {
  const char* Name;
  std::string Bytes;
  String Text;
};

const TSystemBytesCase SystemBytesCases[] = {
    {"Ascii", "Data/English.big", u"Data/English.big"},
    {"CzechInUtf8",
     "\xC4\x8C"
     "e\xC5\xA1tina.big",
     u"\u010Ce\u0161tina.big"},
    {"CzechInIso88592",
     "lat1-\xE8"
     "e\xB9tina.big",
     u"lat1-\xDCE8"
     "e\xDCB9tina.big"},
    {"AByteOfFF", "bad\xFF.big", u"bad\xDCFF.big"},
    {"TheReplacementCharacterItself", "bad\xEF\xBF\xBD.big", u"bad\uFFFD.big"},
    {"AnEncodedSurrogate", "\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},
    {"AnOverlongSlash", "\xC0\xAF", u"\xDCC0\xDCAF"},
    {"ACutSequenceAtTheEnd", "ab\xC5", u"ab\xDCC5"},
    {"ALeadPastUnicode", "\xF5\x80\x80\x80", u"\xDCF5\xDC80\xDC80\xDC80"},
    {"FourBytesWithAnEscapeAfter", "\xF0\x90\x82\x80\x80", u"\U00010080\xDC80"},
    {"ANewlineAndABackslash", "x\n\\y", u"x\n\\y"},
};

class SystemBytes : public testing::TestWithParam<TSystemBytesCase> {};

TEST_P(SystemBytes, ComeBackExactlyAndReadAsUtf8WhereTheyAre) {
  const TSystemBytesCase& c = GetParam();
  EXPECT_EQ(FromSystemBytes(c.Bytes), c.Text);
  EXPECT_EQ(ToSystemBytes(FromSystemBytes(c.Bytes)), c.Bytes);
}

INSTANTIATE_TEST_SUITE_P(Names, SystemBytes, testing::ValuesIn(SystemBytesCases),
                         [](const testing::TestParamInfo<TSystemBytesCase>& AInfo) {
                           return AInfo.param.Name;
                         });

TEST(SystemBytes, EveryTwoByteSequenceComesBack) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const std::string bytes{char(first), char(second), '\xA9'};
      ASSERT_EQ(ToSystemBytes(FromSystemBytes(bytes)), bytes) << first << " " << second;
    }
  }
}

// Text that never came from the system (a lone surrogate of another range) goes out as UTF-8
// does, with U+FFFD in its place.
TEST(SystemBytes, OtherLoneSurrogatesGoOutAsTheReplacementCharacter) {
  EXPECT_EQ(ToSystemBytes(u"a\xD800"
                          u"b\xDC7F"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

} // namespace
