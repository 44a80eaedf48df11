#include "QuestionOnTaskbar-win32.h"

namespace {
// A hook procedure has no place for its own data; there is one thread, and one question at a time.
TQuestionOnTaskbar* Current = nullptr;
} // namespace

TQuestionOnTaskbar::TQuestionOnTaskbar(HINSTANCE AInstance, HWND AOwner, TWindowDpi ADpi)
    : FInstance(AInstance), FOwner(AOwner), FDpi(ADpi) {
  // Without the hook the question is asked all the same, as before: the button is an addition.
  FHook = SetWindowsHookExW(WH_CALLWNDPROC, Watch, nullptr, GetCurrentThreadId());
  if (FHook) Current = this;
}

TQuestionOnTaskbar::~TQuestionOnTaskbar() {
  if (!FHook) return;
  UnhookWindowsHookEx(FHook);
  Current = nullptr;
}

LRESULT CALLBACK TQuestionOnTaskbar::Watch(int ACode, WPARAM AWParam, LPARAM ALParam) {
  // A dialog's first message, sent while it is still hidden.
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(ALParam);
  if (ACode == HC_ACTION && message->message == WM_INITDIALOG && Current && !Current->FDressed &&
      GetWindow(message->hwnd, GW_OWNER) == Current->FOwner) {
    Current->Dress(message->hwnd);
  }
  return CallNextHookEx(nullptr, ACode, AWParam, ALParam);
}

void TQuestionOnTaskbar::Dress(HWND ABox) {
  FDressed = true;
  SetWindowLongPtrW(ABox, GWL_EXSTYLE, GetWindowLongPtrW(ABox, GWL_EXSTYLE) | WS_EX_APPWINDOW);
  const UINT dpi = FDpi.ForWindow(ABox);
  FIcon = LoadMainIcon(FInstance, FDpi.Metric(SM_CXICON, dpi));
  FSmallIcon = LoadMainIcon(FInstance, FDpi.Metric(SM_CXSMICON, dpi));
  SendMessageW(ABox, WM_SETICON, ICON_BIG, LPARAM(FIcon.get()));
  SendMessageW(ABox, WM_SETICON, ICON_SMALL, LPARAM(FSmallIcon.get()));
}
