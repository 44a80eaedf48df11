// The application object: a hidden top-level tool window that owns the program's dialogs.
#pragma once

#include <windows.h>

class TApplication {
public:
  explicit TApplication(HINSTANCE AInstance);
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;
  ~TApplication();

  HWND Handle() const { return FHandle; }

  // Asks the application of AProcess to bring its window (whatever it shows highest) to the
  // front on its own thread, where Windows lets it take the keyboard focus too; waits a moment
  // for it. False when AProcess has no application window or does not answer.
  static bool BringForward(DWORD AProcess);

private:
  static LRESULT CALLBACK WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam);

  HINSTANCE FInstance;
  ATOM FClass = 0;
  HWND FHandle = nullptr;
};
