// The question as the player can always find it: a taskbar button of its own, with the
// launcher's icon. Its owner, the hidden application window, has no button to lend it, and an
// owned window gets one only with WS_EX_APPWINDOW; so while this lives, the launcher's one thread
// watches its dialogs, and the message box owned by AOwner gets that style and the icons as it
// is made, before it is shown. Everything else about the box stays the system's.
#pragma once

#include <windows.h>

#include "MainIcon-win32.h"
#include "WindowDpi-win32.h"

class TQuestionOnTaskbar {
public:
  TQuestionOnTaskbar(HINSTANCE AInstance, HWND AOwner, TWindowDpi ADpi = TWindowDpi());
  // Only once the box is gone: it shows the icons until then.
  ~TQuestionOnTaskbar();
  TQuestionOnTaskbar(const TQuestionOnTaskbar&) = delete;
  TQuestionOnTaskbar& operator=(const TQuestionOnTaskbar&) = delete;

private:
  static LRESULT CALLBACK Watch(int ACode, WPARAM AWParam, LPARAM ALParam);
  void Dress(HWND ABox);

  HINSTANCE FInstance;
  HWND FOwner;
  TWindowDpi FDpi;
  TIconHandle FIcon, FSmallIcon;
  HHOOK FHook = nullptr;
  bool FDressed = false;
};
