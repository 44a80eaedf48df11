// A window's display scale, and the system's sizes and fonts at it. Windows 10 1607 and later
// give them per window; the functions for that are looked up at run time, because Windows 7 and
// 8.1 lack them. There every DPI-aware window has the screen's DPI.
#pragma once

#include <windows.h>

class TWindowDpi {
public:
  // Finds a function of user32.dll by name, or null.
  using TLookup = FARPROC (*)(const char* AName);

  // ALookup is the system's unless a test stands in for a Windows without the functions.
  explicit TWindowDpi(TLookup ALookup = SystemLookup);

  static FARPROC SystemLookup(const char* AName);

  // True when the system gives the sizes per window.
  bool PerWindow() const { return FGetDpiForWindow != nullptr; }
  UINT ForWindow(HWND AWindow) const;
  // GetSystemMetrics at ADpi.
  int Metric(int AIndex, UINT ADpi) const;
  // The message boxes' font at ADpi; false when the system gives none.
  bool MessageFont(UINT ADpi, LOGFONTW& AFont) const;
  // The window rectangle around AClient (placed at its left and top) at ADpi.
  RECT Frame(const RECT& AClient, DWORD AStyle, DWORD AExStyle, UINT ADpi) const;

private:
  UINT(WINAPI* FGetDpiForWindow)(HWND) = nullptr;
  int(WINAPI* FGetSystemMetricsForDpi)(int, UINT) = nullptr;
  BOOL(WINAPI* FSystemParametersInfoForDpi)(UINT, UINT, PVOID, UINT, UINT) = nullptr;
  BOOL(WINAPI* FAdjustWindowRectExForDpi)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;
  UINT FScreenDpi;
};
