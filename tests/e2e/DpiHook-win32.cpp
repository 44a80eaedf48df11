// A hook that runs inside the window's own process, so that the rectangle WM_DPICHANGED points to
// lies in that process. Written from another process it would not, where the window's process
// runs emulated: its addresses are not the ones the system writes to.
#include "DpiHook-win32.h"

extern "C" __declspec(dllexport) LRESULT CALLBACK
    DpiChangeHook(int ACode, WPARAM AWParam, LPARAM ALParam) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(ALParam);
  if (ACode == HC_ACTION && call->message == RegisterWindowMessageW(DpiChangeMessageName())) {
    const HANDLE section =
        OpenFileMappingW(FILE_MAP_READ, FALSE, DpiChangeSectionName(call->hwnd).c_str());
    if (section) {
      if (const auto* change = static_cast<const TDpiChange*>(
              MapViewOfFile(section, FILE_MAP_READ, 0, 0, sizeof(TDpiChange)))) {
        RECT suggested = change->Suggested;
        const UINT dpi = change->Dpi;
        UnmapViewOfFile(change);
        SendMessageW(call->hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), LPARAM(&suggested));
      }
      CloseHandle(section);
    }
  }
  return CallNextHookEx(nullptr, ACode, AWParam, ALParam);
}
