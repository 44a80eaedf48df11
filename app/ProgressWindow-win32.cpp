#include "ProgressWindow-win32.h"

#include <commctrl.h>

#include <algorithm>
#include <string_view>

#include "LaunchSequence.h"

namespace {
// The bar's steps: finer than percent, so that it moves smoothly on a large archive.
constexpr int BarScale = 1000;
// Each new figure repaints the bar, which costs far more than a read (tens of milliseconds under
// Wine): twice a second is smooth enough for a check of several seconds. A look at the queue asks
// the system, so it is not made at every read either, but often enough that the window answers at
// once.
constexpr std::chrono::milliseconds RedrawInterval{500};
constexpr ULONGLONG PumpInterval = 20;
// A check of unknown length moves its bar on its own (a marquee), so that it is seen to go on:
// ten steps a second, as each is a redraw, which under Wine costs as much as a new figure.
constexpr UINT MarqueeStep = 100;

// Sent by Windows 10 1703 and later, whose headers we do not build against.
constexpr UINT GetDpiScaledSizeMessage = 0x02E4;

constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD WindowExStyle = WS_EX_APPWINDOW;

// The DPI in the low word of a message's WPARAM (the high word is the vertical DPI, if any),
// laid out for as a layout's DPI is.
UINT MessageDpi(WPARAM AWParam) { return LayoutDpi(LOWORD(AWParam)); }

// A layout's figure as the system's coordinates, which are ints: held far beyond any screen, with
// room for a frame around it.
int Pixels(std::int64_t AValue) {
  constexpr std::int64_t Limit = std::int64_t(1) << 30;
  return int(std::clamp(AValue, -Limit, Limit));
}

const wchar_t* Wide(std::u16string_view AText) {
  return reinterpret_cast<const wchar_t*>(AText.data());
}

// The system's tick rather than the C++ clock, whose MinGW-w64 run time would bring in imports
// of its own; milliseconds are fine enough for a half-second delay.
TProgressPacer::Clock::time_point Now() {
  return TProgressPacer::Clock::time_point(std::chrono::milliseconds(GetTickCount64()));
}
} // namespace

TProgressWindow::TProgressWindow(HINSTANCE AInstance, std::int64_t ATotal, TWindowDpi ADpi,
                                 HWND AHeir)
    : FInstance(AInstance), FHeir(AHeir), FPacer(ATotal, BarScale, Now(), RedrawInterval),
      FDpi(ADpi) {}

TProgressWindow::~TProgressWindow() { Close(); }

void TProgressWindow::Close() {
  if (FWindow) {
    // Kept within the launcher, so that the question that may follow can take it: were it to
    // pass to another program's window, Windows would let the question only flash behind it.
    if (FHeir && GetForegroundWindow() == FWindow) SetForegroundWindow(FHeir);
    DestroyWindow(FWindow);
  }
  FWindow = FText = FBar = FCancel = nullptr;
  if (FClass) UnregisterClassW(ClassName, FInstance);
  FClass = 0;
}

bool TProgressWindow::Advance(std::int64_t ADone) {
  if (const std::optional<int> figure = FPacer.Due(ADone, Now())) {
    // A new position is drawn at once, which costs milliseconds under Wine.
    if (FWindow) {
      SetFigure(*figure);
    } else if (!FUnavailable && !Show(*figure)) {
      // The window is an addition to the check: without it, the check goes on unseen.
      Close();
      FUnavailable = true;
    }
  }
  // Reads take well under a millisecond warm, so the window answers at once.
  if (FWindow && GetTickCount64() - FLastPump >= PumpInterval) {
    Pump();
    FLastPump = GetTickCount64();
  }
  return !FCancelled;
}

bool TProgressWindow::Show(int AFigure) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);

  // The icons are the window's own, set for its DPI.
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = FInstance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = ClassName;
  FClass = RegisterClassExW(&windowClass);
  if (!FClass) return false;

  // No owner, so that the taskbar shows it; not topmost. Made hidden at the primary screen's
  // corner, whose DPI is then the window's, and sized and centred once that is known.
  FWindow = CreateWindowExW(WindowExStyle, ClassName, Wide(ProgressCaption), WindowStyle, 0, 0, 0,
                            0, nullptr, nullptr, FInstance, this);
  if (!FWindow) return false;
  FText = CreateWindowExW(0, L"STATIC", Wide(ProgressText),
                          WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, FWindow,
                          nullptr, FInstance, nullptr);
  // Of unknown length, the bar moves on its own rather than stand empty, which would look like
  // a check that has hung.
  const bool unknownLength = AFigure == TProgressPacer::NoFigure;
  FBar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr,
                         WS_CHILD | WS_VISIBLE | (unknownLength ? PBS_MARQUEE : 0), 0, 0, 0, 0,
                         FWindow, nullptr, FInstance, nullptr);
  FCancel = CreateWindowExW(0, L"BUTTON", Wide(CancelButton),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0,
                            FWindow, HMENU(IDCANCEL), FInstance, nullptr);
  if (!FText || !FBar || !FCancel) return false;
  SendMessageW(FBar, PBM_SETRANGE32, 0, BarScale);
  FMarquee = unknownLength;
  if (unknownLength) {
    SendMessageW(FBar, PBM_SETMARQUEE, TRUE, MarqueeStep);
  } else {
    SendMessageW(FBar, PBM_SETPOS, WPARAM(AFigure), 0);
  }

  UseDpi(FDpi.ForWindow(FWindow));
  const SIZE size = WindowSize(Measure(FWindowDpi, FFont.get()), FWindowDpi);
  SetWindowPos(FWindow, nullptr, (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2, size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  LayOut();

  ShowWindow(FWindow, SW_SHOWNORMAL);
  SetForegroundWindow(FWindow);
  SetFocus(FCancel);
  UpdateWindow(FWindow);
  return true;
}

void TProgressWindow::SetFigure(int AFigure) {
  if (FMarquee && AFigure != TProgressPacer::NoFigure) {
    SendMessageW(FBar, PBM_SETMARQUEE, FALSE, 0);
    SetWindowLongPtrW(FBar, GWL_STYLE, GetWindowLongPtrW(FBar, GWL_STYLE) & ~LONG_PTR(PBS_MARQUEE));
    SendMessageW(FBar, PBM_SETRANGE32, 0, BarScale);
    FMarquee = false;
  }
  SendMessageW(FBar, PBM_SETPOS, WPARAM(AFigure), 0);
}

void TProgressWindow::UseDpi(UINT ADpi) {
  FWindowDpi = ADpi;
  // The font of message boxes, so it looks like the question that may follow. Without it the
  // controls keep the system's font.
  LOGFONTW font{};
  // The old font lives until the controls have the new one.
  const TFontHandle previous = std::move(FFont);
  if (FDpi.MessageFont(ADpi, font)) FFont.reset(CreateFontIndirectW(&font));
  for (const HWND control : {FText, FCancel})
    SendMessageW(control, WM_SETFONT, WPARAM(FFont.get()), FALSE);

  // The title bar's icon and the taskbar's are the launcher's own.
  TIconHandle icon = LoadMainIcon(FInstance, FDpi.Metric(SM_CXICON, ADpi));
  TIconHandle smallIcon = LoadMainIcon(FInstance, FDpi.Metric(SM_CXSMICON, ADpi));
  SendMessageW(FWindow, WM_SETICON, ICON_BIG, LPARAM(icon.get()));
  SendMessageW(FWindow, WM_SETICON, ICON_SMALL, LPARAM(smallIcon.get()));
  FIcon = std::move(icon);
  FSmallIcon = std::move(smallIcon);
}

TProgressLayout TProgressWindow::Measure(UINT ADpi, HFONT AFont, TLayoutSize AAtLeast) const {
  const auto extent = [&](std::u16string_view AText) {
    // A fresh device context has the system's font.
    TLayoutSize result;
    const HDC context = GetDC(FWindow);
    if (!context) return result;
    const HGDIOBJ previous = AFont ? SelectObject(context, AFont) : nullptr;
    SIZE size{};
    if (GetTextExtentPoint32W(context, Wide(AText), int(AText.size()), &size))
      result = {size.cx, size.cy};
    if (previous) SelectObject(context, previous);
    ReleaseDC(FWindow, context);
    return result;
  };
  return LayOutProgress(ADpi, extent(ProgressText), extent(CancelButton), AAtLeast);
}

SIZE TProgressWindow::WindowSize(const TProgressLayout& ALayout, UINT ADpi) const {
  const RECT frame = FDpi.Frame({0, 0, Pixels(ALayout.Client.Width), Pixels(ALayout.Client.Height)},
                                WindowStyle, WindowExStyle, ADpi);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

void TProgressWindow::LayOut() {
  RECT client{};
  GetClientRect(FWindow, &client);
  const TProgressLayout layout = Measure(FWindowDpi, FFont.get(), {client.right, client.bottom});
  const auto place = [](HWND AControl, const TLayoutRect& ARect) {
    // Drawn afresh, not copied: the old picture is in the old font.
    SetWindowPos(AControl, nullptr, Pixels(ARect.Left), Pixels(ARect.Top), Pixels(ARect.Width),
                 Pixels(ARect.Height), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
  };
  place(FText, layout.Text);
  place(FBar, layout.Bar);
  place(FCancel, layout.Button);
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

void TProgressWindow::Cancel() {
  if (FCancelled) return;
  FCancelled = true;
  // Before the window goes, which under Wine without a window manager takes two seconds.
  if (FOnCancel) FOnCancel();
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
    if (LOWORD(AWParam) == IDCANCEL || LOWORD(AWParam) == IDOK) Cancel();
    return 0;
  case WM_CLOSE:
    // The × button and Alt+F4: the window stays until the check has stopped.
    Cancel();
    return 0;
  case DM_GETDEFID:
    return MAKELRESULT(IDCANCEL, DC_HASDEFID);
  case WM_SETFOCUS:
    if (FCancel) SetFocus(FCancel);
    return 0;
  case GetDpiScaledSizeMessage: {
    // Asked before a move to a monitor of another scale: the size the texts need there.
    if (!FCancel) break;
    const UINT dpi = MessageDpi(AWParam);
    LOGFONTW font{};
    const TFontHandle scaled(FDpi.MessageFont(dpi, font) ? CreateFontIndirectW(&font) : nullptr);
    *reinterpret_cast<SIZE*>(ALParam) = WindowSize(Measure(dpi, scaled.get()), dpi);
    return TRUE;
  }
  case WM_DPICHANGED: {
    // Moved to a monitor of another scale: the system's rectangle for it, the font, the icons
    // and the layout for the new DPI.
    if (!FCancel) break;
    UseDpi(MessageDpi(AWParam));
    const RECT suggested = *reinterpret_cast<const RECT*>(ALParam);
    SetWindowPos(AWindow, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    LayOut();
    RedrawWindow(AWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return 0;
  }
  default:
    break;
  }
  return DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
}
