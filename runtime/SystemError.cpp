/*
 * Raises file errors that join the expanded name with a reason; the overloads taking a code pass
 * its text to those taking text.
 */
#include "SystemError.h"

#include "Exceptions.h"

void RaiseFileOpenError(const String& AFileName, int ACode) {
  RaiseFileOpenError(AFileName, SysErrorMessage(ACode));
}

void RaiseFileOpenError(const String& AFileName, const String& AReason) {
  throw EFOpenError(u"Cannot open file \"" + ExpandFileName(AFileName) + u"\". " + AReason);
}

// ACode is taken by the caller beforehand, since expanding the name may change the last error.
void RaiseFileStreamError(const String& AAction, const String& AFileName, int ACode) {
  RaiseFileStreamError(AAction, AFileName, SysErrorMessage(ACode));
}

void RaiseFileStreamError(const String& AAction, const String& AFileName, const String& AReason) {
  throw EFileStreamError(u"Cannot " + AAction + u" file \"" + ExpandFileName(AFileName) + u"\". " +
                         AReason);
}
