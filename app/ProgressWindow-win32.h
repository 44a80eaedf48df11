// The check's progress on Windows: a small window with a themed progress bar and "Storno",
// whose messages are handled between reads of the archive, on the launcher's one thread. It is
// laid out for its monitor's scale, again when it moves to another. A window that cannot be made
// is done without: the check goes on as a quick one does.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "LauncherPlatform.h"
#include "MainIcon-win32.h"
#include "ProgressLayout.h"
#include "ProgressPacer.h"
#include "WindowDpi-win32.h"

class TProgressWindow final : public TCheckProgress {
public:
  // The window's class name, which is the launcher's own.
  static constexpr wchar_t ClassName[] = L"TCheckProgressWindow";

  // AHeir, a window of the launcher's that is never shown (the question's owner), takes the
  // foreground from this window as it goes, if it has it then.
  TProgressWindow(HINSTANCE AInstance, std::int64_t ATotal, TWindowDpi ADpi = TWindowDpi(),
                  HWND AHeir = nullptr);
  // Destroys the window, if it came to be shown.
  ~TProgressWindow() override;

  bool Advance(std::int64_t ADone) override;
  // The check's total, once the archive's size is known: a window shown while the launcher
  // waited for the archive (its bar a marquee) stays, and its bar shows figures from now on.
  void Begin(std::int64_t ATotal) { FPacer.Begin(ATotal); }
  // Called once, at the user's cancel, before the window goes.
  void OnCancel(std::function<void()> AOnCancel) { FOnCancel = std::move(AOnCancel); }

private:
  // The bar at AFigure, out of its marquee when it ran one.
  void SetFigure(int AFigure);
  // Shown with the bar at AFigure already, so that it is drawn once, not at 0 and again; false
  // when some part of it could not be made.
  bool Show(int AFigure);
  void Close();
  // The font and the icons for ADpi, given to the window and its controls.
  void UseDpi(UINT ADpi);
  // The layout at ADpi of the texts in AFont (null: the system's font, which a control without
  // a font of its own draws in), at least AAtLeast large.
  TProgressLayout Measure(UINT ADpi, HFONT AFont, TLayoutSize AAtLeast = {}) const;
  // The window's size around ALayout's client area at ADpi.
  SIZE WindowSize(const TProgressLayout& ALayout, UINT ADpi) const;
  // The controls placed by the layout at the window's DPI for its client area as it is now.
  void LayOut();
  void Pump();
  void Cancel();
  static LRESULT CALLBACK WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam);
  LRESULT Handle(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam);

  HINSTANCE FInstance;
  HWND FHeir;
  TProgressPacer FPacer;
  TWindowDpi FDpi;
  UINT FWindowDpi = USER_DEFAULT_SCREEN_DPI;
  ATOM FClass = 0;
  // Destroyed after the window that shows them.
  TFontHandle FFont;
  TIconHandle FIcon, FSmallIcon;
  HWND FWindow = nullptr;
  HWND FText = nullptr;
  HWND FBar = nullptr;
  HWND FCancel = nullptr;
  ULONGLONG FLastPump = 0;
  bool FCancelled = false;
  bool FMarquee = false;
  std::function<void()> FOnCancel;
  // Tried and failed: not tried again.
  bool FUnavailable = false;
};
