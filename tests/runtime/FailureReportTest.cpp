/*
 * Compares the whole text of a failure report with the expected one, case by case: a line with the
 * exception's class, the module and the address, then a line with the message, each ended by CR
 * LF.
 */
#include <gtest/gtest.h>

#include "FailureReport.h"

namespace {

struct TReportCase {
  const char* Name;
  std::u16string_view ClassName;
  // Expected as at least eight uppercase hex digits, padded with zeros: 0xabcdef reads 00ABCDEF.
  std::uintptr_t Address;
  std::u16string_view Message;
  std::u16string_view Expected;
};

void PrintTo(const TReportCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class FormatFailureReportCases : public testing::TestWithParam<TReportCase> {};

TEST_P(FormatFailureReportCases, Text) {
  const TReportCase& c = GetParam();
  // The module name is the same for every case, so each Expected must contain it.
  EXPECT_EQ(
      FormatFailureReport(String(c.ClassName), u"ZORX_Czech.exe", c.Address, String(c.Message)),
      c.Expected);
}

// A dot is added unless the message is empty or already ends in one. Other punctuation does not
// count, so "Failed!" becomes "Failed!.", and an empty message still leaves its own line break.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatFailureReportCases,
    testing::Values(
        TReportCase{"OpenFailureGetsADot", u"EFOpenError", 0x1A2B,
                    u"Cannot open file \"C:\\Games\\ZORX\\Data\\English.big\". Access is denied",
                    u"Exception EFOpenError in module ZORX_Czech.exe at 00001A2B.\r\n"
                    u"Cannot open file \"C:\\Games\\ZORX\\Data\\English.big\". Access is denied."
                    u"\r\n"},
        TReportCase{"MessageWithItsOwnDot", u"EReadError", 0xDEADBEEF, u"Stream read error.",
                    u"Exception EReadError in module ZORX_Czech.exe at DEADBEEF.\r\n"
                    u"Stream read error.\r\n"},
        TReportCase{"EllipsisKept", u"Exception", 0x10, u"Wait...",
                    u"Exception Exception in module ZORX_Czech.exe at 00000010.\r\nWait...\r\n"},
        TReportCase{"OtherPunctuationGetsADot", u"Exception", 0xabcdef, u"Failed!",
                    u"Exception Exception in module ZORX_Czech.exe at 00ABCDEF.\r\nFailed!.\r\n"},
        TReportCase{"EmptyMessageNoDot", u"EStreamError", 0, u"",
                    u"Exception EStreamError in module ZORX_Czech.exe at 00000000.\r\n\r\n"}),
    [](const testing::TestParamInfo<TReportCase>& AInfo) { return AInfo.param.Name; });

} // namespace
