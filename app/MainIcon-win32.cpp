/*
 * Loads the icon resource, ASize pixels square, into a handle that destroys it.
 */
#include "MainIcon-win32.h"

TIconHandle LoadMainIcon(HINSTANCE AInstance, int ASize) {
  return TIconHandle(HICON(LoadImageW(AInstance, L"MAINICON", IMAGE_ICON, ASize, ASize, 0)));
}
