/*
 * Answers with Win32 error codes, which tell a missing file from a missing folder, and with
 * FormatMessageW's text.
 */
#include <windows.h>

#include "SystemFacts.h"

int MissingFileError() { return ERROR_FILE_NOT_FOUND; }
int MissingFolderError() { return ERROR_PATH_NOT_FOUND; }
// CreateFileW opens folders only with FILE_FLAG_BACKUP_SEMANTICS.
int NegativeSeekError() { return ERROR_NEGATIVE_SEEK; }
bool SpecialFilesOpen() { return true; }
int FolderAsFileError() { return ERROR_ACCESS_DENIED; }

String RawSystemText(int ACode) {
  wchar_t text[1024] = {};
  // Inserts such as %1 stay unexpanded, since no arguments are passed for them.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     DWORD(ACode), 0, text, DWORD(std::size(text)), nullptr);
  // A failed call returns 0, which gives an empty text.
  return String(reinterpret_cast<const char16_t*>(text), length);
}
