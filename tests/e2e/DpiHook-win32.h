// What dpimove hands to the hook it puts into a window's process: a registered message sent to
// the window asks the hook to tell it of a DPI change, with the DPI and rectangle read from a
// section named after the window.
#pragma once

#include <windows.h>

#include <string>

struct TDpiChange {
  UINT Dpi;
  RECT Suggested;
};

inline const wchar_t* DpiChangeMessageName() { return L"ZorxE2eDpiChange"; }

inline std::wstring DpiChangeSectionName(HWND AWindow) {
  return L"Local\\ZorxE2eDpiChange-" + std::to_wstring(reinterpret_cast<UINT_PTR>(AWindow));
}
