/*
 * Checks the ASCII and UTF-8 encodings in both directions. Tables of cases drive the tests of
 * encoding and of malformed UTF-8, while plain tests cover ASCII decoding and the UTF-8 round
 * trip. The tables share one case type, one printer and one name function, so a new case needs
 * only a new entry.
 */
#include <gtest/gtest.h>

#include <string>

#include "Encoding.h"

namespace {

TBytes Bytes(std::string_view AText) { return {AText.begin(), AText.end()}; }

// The encoding suites compare Text with Bytes; the suite for malformed input leaves Text empty and
// decodes Bytes alone.
struct TEncodeCase {
  const char* Name;
  std::u16string_view Text;
  std::string_view Bytes;
};

// GoogleTest finds this overload through the type's namespace and prints the name in place of the
// case's raw contents.
void PrintTo(const TEncodeCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// GoogleTest accepts only letters, digits and underscores here, and a name must be unique within
// its suite.
std::string CaseName(const testing::TestParamInfo<TEncodeCase>& AInfo) { return AInfo.param.Name; }

class TEncodingASCII : public testing::TestWithParam<TEncodeCase> {};

// Each character outside 7-bit ASCII is one "?", a surrogate pair included.
TEST_P(TEncodingASCII, GetBytes) {
  EXPECT_EQ(TEncoding::ASCII().GetBytes(GetParam().Text), Bytes(GetParam().Bytes));
}

// The limit lies between U+007F, kept as it is, and U+0080, replaced. The literal with the lone
// high surrogate is split because "b" would otherwise be read as another digit of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, TEncodingASCII,
    testing::Values(TEncodeCase{"Empty", u"", ""}, TEncodeCase{"Plain", u"ZORX.exe", "ZORX.exe"},
                    TEncodeCase{"LastAscii", u"\u007F", "\x7F"},
                    TEncodeCase{"FirstBeyond", u"\u0080", "?"},
                    TEncodeCase{"Czech", u"Nesouhlasí verze hry", "Nesouhlas? verze hry"},
                    TEncodeCase{"SurrogatePair", u"a\U0001F600b", "a?b"},
                    TEncodeCase{"LoneHighSurrogate",
                                std::u16string_view(u"a\xD800"
                                                    u"b",
                                                    3),
                                "a?b"},
                    TEncodeCase{"LoneLowSurrogate", std::u16string_view(u"\xDC00", 1), "?"}),
    CaseName);

TEST(TEncodingASCII, GetStringTurnsBytesBeyondAsciiIntoQuestionMarks) {
  EXPECT_EQ(TEncoding::ASCII().GetString(Bytes("A\x7F\x80\xFF")), u"A\u007F??");
}

class TEncodingUTF8 : public testing::TestWithParam<TEncodeCase> {};

TEST_P(TEncodingUTF8, GetBytes) {
  EXPECT_EQ(TEncoding::UTF8().GetBytes(GetParam().Text), Bytes(GetParam().Bytes));
}

// The cases sit on both sides of each change of length: U+07FF is the last to take two bytes,
// U+0800 the first to take three. U+00ED, binary 00011 101101, gives C3 AD.
INSTANTIATE_TEST_SUITE_P(
    Cases, TEncodingUTF8,
    testing::Values(
        TEncodeCase{"Empty", u"", ""}, TEncodeCase{"Ascii", u"A\u007F", "A\x7F"},
        TEncodeCase{"TwoBytes", u"\u0080\u00ED\u07FF", "\xC2\x80\xC3\xAD\xDF\xBF"},
        TEncodeCase{"ThreeBytes", u"\u0800\uFFFF", "\xE0\xA0\x80\xEF\xBF\xBF"},
        TEncodeCase{"FourBytes", u"\U0001F600\U0010FFFF", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        // Unpaired surrogates cannot be encoded: U+FFFD stands in.
        TEncodeCase{"LoneHighSurrogate",
                    std::u16string_view(u"\xD800"
                                        u"a",
                                        2),
                    "\xEF\xBF\xBD"
                    "a"},
        TEncodeCase{"LoneLowSurrogate", std::u16string_view(u"a\xDC00", 2), "a\xEF\xBF\xBD"}),
    CaseName);

TEST(TEncodingUTF8, GetStringDecodesWhatGetBytesEncoded) {
  // Only well-formed text belongs here: a lone surrogate would come back as U+FFFD and differ.
  for (const std::u16string_view text :
       {u"", u"Nesouhlasí verze hry", u"\u0080\u07FF\u0800\uFFFF", u"\U00010000\U0010FFFF"}) {
    EXPECT_EQ(TEncoding::UTF8().GetString(TEncoding::UTF8().GetBytes(text)), text);
  }
}

class TEncodingUTF8Invalid : public testing::TestWithParam<TEncodeCase> {};

// A malformed sequence becomes U+FFFD and decoding goes on with the bytes after it.
TEST_P(TEncodingUTF8Invalid, DecodesToReplacementCharacters) {
  // The letters on either side show that decoding neither loses what came before nor swallows what
  // follows, as a truncated E2 82 might do with the "b".
  TBytes bytes{'a'};
  bytes.insert(bytes.end(), GetParam().Bytes.begin(), GetParam().Bytes.end());
  bytes.push_back('b');
  const String text = TEncoding::UTF8().GetString(bytes);
  // Three characters mean at least one replacement between the letters. The assertion must stop
  // the test here, since front and back are undefined on an empty string.
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.front(), u'a');
  EXPECT_EQ(text.back(), u'b');
  // The number of replacements is left open: C0 80 may give one or two.
  for (std::size_t i = 1; i + 1 < text.size(); ++i)
    EXPECT_EQ(text[i], u'\uFFFD') << "at " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, TEncodingUTF8Invalid,
                         testing::Values(TEncodeCase{"LoneContinuation", u"", "\x80"},
                                         TEncodeCase{"Overlong", u"", "\xC0\x80"},
                                         TEncodeCase{"OverlongThree", u"", "\xE0\x80\xAF"},
                                         TEncodeCase{"TruncatedTwo", u"", "\xC3"},
                                         TEncodeCase{"TruncatedThree", u"", "\xE2\x82"},
                                         TEncodeCase{"TruncatedFour", u"", "\xF0\x9F\x98"},
                                         TEncodeCase{"Surrogate", u"", "\xED\xA0\x80"},
                                         TEncodeCase{"BeyondUnicode", u"", "\xF4\x90\x80\x80"},
                                         TEncodeCase{"FiveByteLead", u"", "\xF8\x88\x80\x80\x80"},
                                         TEncodeCase{"ByteFF", u"", "\xFF"}),
                         CaseName);

} // namespace
