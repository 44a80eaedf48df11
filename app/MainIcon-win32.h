// The launcher's icon (the resource MAINICON) at a size, for a window's title bar and taskbar
// button, and the handles that free what the windows were given.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

struct TGdiObjectDeleter {
  void operator()(HGDIOBJ AObject) const { DeleteObject(AObject); }
};
struct TIconDeleter {
  void operator()(HICON AIcon) const { DestroyIcon(AIcon); }
};
using TFontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, TGdiObjectDeleter>;
using TIconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, TIconDeleter>;

// Not shared: a shared icon keeps the size it was first loaded at. Null when the module has none.
TIconHandle LoadMainIcon(HINSTANCE AInstance, int ASize);
