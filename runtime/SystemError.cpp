#include "SystemError.h"

#include "Exceptions.h"

void RaiseFileOpenError(const String& AFileName, int ACode) {
  throw EFOpenError(u"Cannot open file \"" + ExpandFileName(AFileName) + u"\". " +
                    SysErrorMessage(ACode));
}
