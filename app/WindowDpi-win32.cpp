#include "WindowDpi-win32.h"

namespace {
// The screen's DPI, which Windows 7 and 8.1 give a DPI-aware program; 96 when it cannot be read.
UINT ScreenDpi() {
  const HDC screen = GetDC(nullptr);
  if (!screen) return USER_DEFAULT_SCREEN_DPI;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? UINT(dpi) : USER_DEFAULT_SCREEN_DPI;
}

// AValue * ANumerator / ADenominator, rounded to the nearest.
int Scale(int AValue, UINT ANumerator, UINT ADenominator) {
  const long long product = static_cast<long long>(AValue) * ANumerator;
  const long long half = ADenominator / 2;
  return int((product >= 0 ? product + half : product - half) /
             static_cast<long long>(ADenominator));
}

template <typename TFunction>
void Find(TWindowDpi::TLookup ALookup, const char* AName, TFunction& AFunction) {
  // The function's own type, which GetProcAddress cannot know.
  AFunction = reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(ALookup(AName)));
}
} // namespace

TWindowDpi::TWindowDpi(TLookup ALookup) : FScreenDpi(ScreenDpi()) {
  Find(ALookup, "GetDpiForWindow", FGetDpiForWindow);
  Find(ALookup, "GetSystemMetricsForDpi", FGetSystemMetricsForDpi);
  Find(ALookup, "SystemParametersInfoForDpi", FSystemParametersInfoForDpi);
  Find(ALookup, "AdjustWindowRectExForDpi", FAdjustWindowRectExForDpi);
  // They came together (Windows 10 1607): all of them or none.
  if (!FGetDpiForWindow || !FGetSystemMetricsForDpi || !FSystemParametersInfoForDpi ||
      !FAdjustWindowRectExForDpi) {
    FGetDpiForWindow = nullptr;
    FGetSystemMetricsForDpi = nullptr;
    FSystemParametersInfoForDpi = nullptr;
    FAdjustWindowRectExForDpi = nullptr;
  }
}

FARPROC TWindowDpi::SystemLookup(const char* AName) {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? GetProcAddress(user32, AName) : nullptr;
}

UINT TWindowDpi::ForWindow(HWND AWindow) const {
  if (PerWindow()) {
    if (const UINT dpi = FGetDpiForWindow(AWindow)) return dpi;
  }
  return FScreenDpi;
}

int TWindowDpi::Metric(int AIndex, UINT ADpi) const {
  if (PerWindow()) return FGetSystemMetricsForDpi(AIndex, ADpi);
  // Only Windows 8.1 tells of another DPI than the screen's (a move to another monitor); the
  // screen's sizes in proportion are as near as it comes.
  return Scale(GetSystemMetrics(AIndex), ADpi, FScreenDpi);
}

bool TWindowDpi::MessageFont(UINT ADpi, LOGFONTW& AFont) const {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (PerWindow()) {
    if (!FSystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, ADpi))
      return false;
    AFont = metrics.lfMessageFont;
    return true;
  }
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return false;
  AFont = metrics.lfMessageFont;
  AFont.lfHeight = Scale(AFont.lfHeight, ADpi, FScreenDpi);
  return true;
}

RECT TWindowDpi::Frame(const RECT& AClient, DWORD AStyle, DWORD AExStyle, UINT ADpi) const {
  RECT frame = AClient;
  if (PerWindow()) {
    if (FAdjustWindowRectExForDpi(&frame, AStyle, FALSE, AExStyle, ADpi)) return frame;
    frame = AClient;
  }
  if (!AdjustWindowRectEx(&frame, AStyle, FALSE, AExStyle)) return AClient;
  if (ADpi == FScreenDpi) return frame;
  // The frame's parts in proportion to the DPI, as for the metrics.
  const auto scaled = [&](LONG AEdge) { return LONG(Scale(int(AEdge), ADpi, FScreenDpi)); };
  return {AClient.left - scaled(AClient.left - frame.left),
          AClient.top - scaled(AClient.top - frame.top),
          AClient.right + scaled(frame.right - AClient.right),
          AClient.bottom + scaled(frame.bottom - AClient.bottom)};
}
