#include "ProgressWindow-win32.h"

#include <commctrl.h>

#include "Exceptions.h"
#include "LaunchSequence.h"
#include "SystemError.h"

namespace {
constexpr wchar_t WindowClassName[] = L"TCheckProgressWindow";
// The bar's steps: finer than percent, so that it moves smoothly on a large archive.
constexpr int BarScale = 1000;
// Each new figure repaints the bar, which costs far more than a read (tens of milliseconds under
// Wine): twice a second is smooth enough for a check of several seconds. A look at the queue asks
// the system, so it is not made at every read either, but often enough that the window answers at
// once.
constexpr std::chrono::milliseconds RedrawInterval{500};
constexpr ULONGLONG PumpInterval = 20;

// The layout, in pixels of the client area.
constexpr int ClientWidth = 360, ClientHeight = 112, Margin = 16;
constexpr int TextTop = 14, TextHeight = 20;
constexpr int BarTop = 42, BarHeight = 18;
constexpr int ButtonWidth = 88, ButtonHeight = 26, ButtonTop = 74;

const wchar_t* Wide(std::u16string_view AText) {
  return reinterpret_cast<const wchar_t*>(AText.data());
}

// The system's tick rather than the C++ clock, whose MinGW-w64 run time would bring in imports
// of its own; milliseconds are fine enough for a half-second delay.
TProgressPacer::Clock::time_point Now() {
  return TProgressPacer::Clock::time_point(std::chrono::milliseconds(GetTickCount64()));
}

[[noreturn]] void RaiseWindowError() {
  throw Exception(u"Cannot show the progress of the check. " + SysErrorMessage(LastSystemError()));
}
} // namespace

TProgressWindow::TProgressWindow(HINSTANCE AInstance, std::int64_t ATotal)
    : FInstance(AInstance), FPacer(ATotal, BarScale, Now(), RedrawInterval) {}

TProgressWindow::~TProgressWindow() {
  if (FWindow) DestroyWindow(FWindow);
  if (FClass) UnregisterClassW(WindowClassName, FInstance);
  if (FFont) DeleteObject(FFont);
}

bool TProgressWindow::Advance(std::int64_t ADone) {
  if (const std::optional<int> figure = FPacer.Due(ADone, Now())) {
    // A new position is drawn at once, which costs milliseconds under Wine.
    if (!FWindow) {
      Show(*figure);
    } else {
      SendMessageW(FBar, PBM_SETPOS, WPARAM(*figure), 0);
    }
  }
  // Reads take well under a millisecond warm, so the window answers at once.
  if (FWindow && GetTickCount64() - FLastPump >= PumpInterval) {
    Pump();
    FLastPump = GetTickCount64();
  }
  return !FCancelled;
}

void TProgressWindow::Show(int AFigure) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  // The title bar's icon and the taskbar's are the launcher's own.
  const auto icon =
      HICON(LoadImageW(FInstance, L"MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  const auto smallIcon =
      HICON(LoadImageW(FInstance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                       GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = FInstance;
  windowClass.hIcon = icon;
  windowClass.hIconSm = smallIcon;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = WindowClassName;
  FClass = RegisterClassExW(&windowClass);
  if (!FClass) RaiseWindowError();

  // The font of message boxes, so it looks like the question that may follow.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    FFont = CreateFontIndirectW(&metrics.lfMessageFont);
  }

  // Centred on the screen; no owner, so that the taskbar shows it; not topmost.
  constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  constexpr DWORD exStyle = WS_EX_APPWINDOW;
  RECT frame{0, 0, ClientWidth, ClientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  FWindow = CreateWindowExW(exStyle, WindowClassName, Wide(ProgressCaption), style,
                            (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                            (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr,
                            nullptr, FInstance, this);
  if (!FWindow) RaiseWindowError();

  const HWND text = CreateWindowExW(
      0, L"STATIC", Wide(ProgressText), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, Margin,
      TextTop, ClientWidth - 2 * Margin, TextHeight, FWindow, nullptr, FInstance, nullptr);
  FBar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, Margin, BarTop,
                         ClientWidth - 2 * Margin, BarHeight, FWindow, nullptr, FInstance, nullptr);
  FCancel = CreateWindowExW(0, L"BUTTON", Wide(CancelButton),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                            ClientWidth - Margin - ButtonWidth, ButtonTop, ButtonWidth,
                            ButtonHeight, FWindow, HMENU(IDCANCEL), FInstance, nullptr);
  if (!text || !FBar || !FCancel) RaiseWindowError();
  for (const HWND control : {text, FCancel})
    if (FFont) SendMessageW(control, WM_SETFONT, WPARAM(FFont), FALSE);
  SendMessageW(FBar, PBM_SETRANGE32, 0, BarScale);
  SendMessageW(FBar, PBM_SETPOS, WPARAM(AFigure), 0);
  SendMessageW(FWindow, WM_SETICON, ICON_BIG, LPARAM(icon));
  SendMessageW(FWindow, WM_SETICON, ICON_SMALL, LPARAM(smallIcon));

  ShowWindow(FWindow, SW_SHOWNORMAL);
  SetForegroundWindow(FWindow);
  SetFocus(FCancel);
  UpdateWindow(FWindow);
}

void TProgressWindow::Pump() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Not ours to take: left for whoever loops after us.
      PostQuitMessage(int(message.wParam));
      return;
    }
    // The dialog keys: Esc and Enter come back as commands, Tab stays on the one button.
    if (!IsDialogMessageW(FWindow, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

LRESULT CALLBACK TProgressWindow::WindowProc(HWND AWindow, UINT AMessage, WPARAM AWParam,
                                             LPARAM ALParam) {
  if (AMessage == WM_NCCREATE) {
    const auto create = reinterpret_cast<const CREATESTRUCTW*>(ALParam);
    SetWindowLongPtrW(AWindow, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
  }
  const auto self = reinterpret_cast<TProgressWindow*>(GetWindowLongPtrW(AWindow, GWLP_USERDATA));
  return self ? self->Handle(AWindow, AMessage, AWParam, ALParam)
              : DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
}

LRESULT TProgressWindow::Handle(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  switch (AMessage) {
  case WM_COMMAND:
    // Storno, Esc, and Enter on the only button.
    if (LOWORD(AWParam) == IDCANCEL || LOWORD(AWParam) == IDOK) FCancelled = true;
    return 0;
  case WM_CLOSE:
    // The × button and Alt+F4: the window stays until the check has stopped.
    FCancelled = true;
    return 0;
  case DM_GETDEFID:
    return MAKELRESULT(IDCANCEL, DC_HASDEFID);
  case WM_SETFOCUS:
    if (FCancel) SetFocus(FCancel);
    return 0;
  default:
    return DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
  }
}
