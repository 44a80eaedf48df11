// The failure report a test expects: the run time's form around a failure's kind and message,
// with the code address left free, since it depends on the build.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "FailureReport.h"

inline testing::AssertionResult IsFailureReport(const std::string& AReport,
                                                const std::string& AClassName,
                                                const std::string& AMessage) {
  // Everything but the address is compared as text, not as a pattern.
  const std::string head =
      "Exception " + AClassName + " in module " + ToUtf8(ModuleFileName()) + " at ";
  const std::string tail = ".\r\n" + AMessage + (AMessage.ends_with('.') ? "" : ".") + "\r\n";
  if (AReport.size() == head.size() + 8 + tail.size() && AReport.starts_with(head) &&
      AReport.ends_with(tail) &&
      std::regex_match(AReport.substr(head.size(), 8), std::regex("[0-9A-F]{8}"))) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "report:\n"
                                     << AReport << "\nexpected:\n"
                                     << head << "XXXXXXXX" << tail;
}
