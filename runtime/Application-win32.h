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

private:
  HINSTANCE FInstance;
  ATOM FClass = 0;
  HWND FHandle = nullptr;
};
