/*
 * Runs the program's main function and turns a failure that escapes it into one shown text and
 * exit code 1. Each handler passes a kind, an address and a message to Report, which makes the
 * address module-relative, formats the text and shows it.
 */
#include "FailureReport.h"

#include <cstdio>
#include <new>

#include "Exceptions.h"

String FormatFailureReport(const String& AClassName, const String& AModuleName,
                           std::uintptr_t AAddress, const String& AMessage) {
  char address[9];
  // Only the low 32 bits are printed, so the text fits the eight digits and terminator: 0x1A2B
  // gives 00001A2B.
  std::snprintf(address, sizeof address, "%08X", unsigned(AAddress & 0xFFFFFFFFu));
  const bool needsDot = !AMessage.empty() && AMessage.back() != u'.';
  return u"Exception " + AClassName + u" in module " + AModuleName + u" at " +
         String(address, address + 8) + u".\r\n" + AMessage + (needsDot ? u"." : u"") + u"\r\n";
}

namespace {
int Report(const String& AClassName, const void* AAddress, const String& AMessage) {
  ShowFailureReport(
      FormatFailureReport(AClassName, ModuleFileName(), ModuleRelativeAddress(AAddress), AMessage));
  return 1;
}
} // namespace

int RunWithFailureReport(const std::function<int()>& AMain) {
  try {
    return AMain();
  } catch (const Exception& failure) {
    return Report(failure.ClassName(), failure.Address(), failure.Message());
  } catch (const std::bad_alloc&) {
    // Reported under the run time's name for the kind.
    return Report(u"EOutOfMemory", nullptr, u"Out of memory");
  } catch (const std::exception& failure) {
    return Report(u"Exception", nullptr, FromUtf8(failure.what()));
  }
}
