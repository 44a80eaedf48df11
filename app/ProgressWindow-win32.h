// The check's progress on Windows: a small window with a themed progress bar and "Storno",
// whose messages are handled between reads of the archive, on the launcher's one thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "LauncherPlatform.h"
#include "ProgressPacer.h"

class TProgressWindow final : public TCheckProgress {
public:
  TProgressWindow(HINSTANCE AInstance, std::int64_t ATotal);
  // Destroys the window, if it came to be shown.
  ~TProgressWindow() override;

  bool Advance(std::int64_t ADone) override;

private:
  // Shown with the bar at AFigure already, so that it is drawn once, not at 0 and again.
  void Show(int AFigure);
  void Pump();
  static LRESULT CALLBACK WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam);
  LRESULT Handle(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam);

  HINSTANCE FInstance;
  TProgressPacer FPacer;
  ATOM FClass = 0;
  HFONT FFont = nullptr;
  HWND FWindow = nullptr;
  HWND FBar = nullptr;
  HWND FCancel = nullptr;
  ULONGLONG FLastPump = 0;
  bool FCancelled = false;
};
