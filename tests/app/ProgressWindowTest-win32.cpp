// The progress window as the launcher makes it, in this process on a display: laid out for the
// DPI the per-window functions give, and for the screen's where the system lacks them (Windows 7
// and 8.1); each text inside its control, measured in the font read from the control; a move to
// a monitor of another scale followed, its DPI read from the messages' low word; a check of
// unknown length shown without a figure; and a window that cannot be made done without, the
// launch going on to its digest.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "GameFolder.h"
#include "IdHashMessageDigest.h"
#include "LaunchSequence.h"
#include "LauncherPlatform-win32.h"
#include "ProgressWindow-win32.h"
#include "RecordingPlatform.h"

namespace {

// A Windows without the per-window functions.
FARPROC NoFunctions(const char*) { return nullptr; }

// A Windows 10 that puts the window on a monitor at 144 DPI, whatever the screen's is; the rest
// of the per-window functions are the system's own.
constexpr UINT MonitorDpi = 144;
UINT WINAPI GetDpiForWindowAt144(HWND) { return MonitorDpi; }
FARPROC MonitorAt144(const char* AName) {
  if (std::strcmp(AName, "GetDpiForWindow") == 0)
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&GetDpiForWindowAt144));
  return TWindowDpi::SystemLookup(AName);
}

UINT ScreenDpi() {
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return UINT(dpi);
}

LONG MessageFontHeight(UINT ADpi) {
  LOGFONTW font{};
  EXPECT_TRUE(TWindowDpi().MessageFont(ADpi, font));
  return font.lfHeight;
}

HWND FindProgressWindow() { return FindWindowW(TProgressWindow::ClassName, nullptr); }

// Advances the check until its window is shown, as reads do; null if it never is.
HWND Shown(TProgressWindow& AProgress) {
  const ULONGLONG deadline = GetTickCount64() + 10000;
  for (std::int64_t done = 0; GetTickCount64() < deadline; done += 1000) {
    EXPECT_TRUE(AProgress.Advance(done));
    if (const HWND window = FindProgressWindow(); window && IsWindowVisible(window)) return window;
    Sleep(20);
  }
  return nullptr;
}

std::vector<HWND> Children(HWND AWindow) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(AWindow, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

std::wstring TextOf(HWND AWindow) {
  std::wstring text(std::size_t(GetWindowTextLengthW(AWindow)) + 1, L'\0');
  text.resize(std::size_t(GetWindowTextW(AWindow, text.data(), int(text.size()))));
  return text;
}

// The window's size, fonts and texts as laid out for ADpi.
void ExpectLaidOutFor(HWND AWindow, UINT ADpi) {
  RECT client{};
  GetClientRect(AWindow, &client);
  EXPECT_GE(client.right, LONG(360 * ADpi / 96));
  EXPECT_GE(client.bottom, LONG(112 * ADpi / 96));
  const std::vector<HWND> children = Children(AWindow);
  ASSERT_EQ(children.size(), 3u);
  for (const HWND child : children) {
    const std::wstring text = TextOf(child);
    if (text.empty()) continue; // the bar
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    const auto font = HFONT(SendMessageW(child, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW logical{};
    ASSERT_TRUE(GetObjectW(font, sizeof logical, &logical));
    EXPECT_EQ(logical.lfHeight, MessageFontHeight(ADpi));
    const HDC context = GetDC(child);
    const HGDIOBJ previous = SelectObject(context, font);
    SIZE extent{};
    GetTextExtentPoint32W(context, text.c_str(), int(text.size()), &extent);
    SelectObject(context, previous);
    ReleaseDC(child, context);
    RECT place{};
    GetClientRect(child, &place);
    EXPECT_GE(place.right, extent.cx);
    EXPECT_GE(place.bottom, extent.cy);
    // And inside the window.
    MapWindowPoints(child, AWindow, reinterpret_cast<POINT*>(&place), 2);
    EXPECT_LE(place.right, client.right);
    EXPECT_LE(place.bottom, client.bottom);
  }
  // The title bar's icon at the DPI's size.
  const auto icon = HICON(SendMessageW(AWindow, WM_GETICON, ICON_SMALL, 0));
  ICONINFO info{};
  ASSERT_TRUE(icon && GetIconInfo(icon, &info));
  BITMAP mask{};
  GetObjectW(info.hbmMask, sizeof mask, &mask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  EXPECT_EQ(UINT(mask.bmWidth),
            ADpi == ScreenDpi() ? UINT(GetSystemMetrics(SM_CXSMICON)) : UINT(16 * ADpi / 96));
}

struct TDpiCase {
  const char* Name;
  TWindowDpi::TLookup Lookup;
  UINT Dpi;
};

TEST(ProgressWindow, LaidOutForTheWindowsDpiOrTheScreens) {
  const TDpiCase cases[] = {{"Windows 7 and 8.1: the screen's", NoFunctions, ScreenDpi()},
                            {"Windows 10: the monitor's", MonitorAt144, MonitorDpi}};
  for (const TDpiCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TProgressWindow progress(GetModuleHandleW(nullptr), 1 << 30, TWindowDpi(c.Lookup));
    const HWND window = Shown(progress);
    ASSERT_NE(window, nullptr);
    ExpectLaidOutFor(window, c.Dpi);
  }
}

TEST(ProgressWindow, FollowsAMoveToAMonitorOfAnotherScale) {
  for (const TWindowDpi::TLookup lookup : {NoFunctions, TWindowDpi::SystemLookup}) {
    TProgressWindow progress(GetModuleHandleW(nullptr), 1 << 30, TWindowDpi(lookup));
    const HWND window = Shown(progress);
    ASSERT_NE(window, nullptr);
    RECT before{};
    GetWindowRect(window, &before);
    const UINT dpi = 2 * ScreenDpi();
    // As Windows 10 1703 and later do: the size the window wants at the new DPI first, then the
    // rectangle of that size (WM_GETDPISCALEDSIZE, which the headers we build against lack).
    SIZE wanted{};
    ASSERT_TRUE(SendMessageW(window, 0x02E4, dpi, LPARAM(&wanted)));
    RECT suggested{before.left / 2, before.top / 2, before.left / 2 + wanted.cx,
                   before.top / 2 + wanted.cy};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), LPARAM(&suggested));
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_TRUE(EqualRect(&after, &suggested));
    ExpectLaidOutFor(window, dpi);
  }
}

// The DPI in the low word of both messages, as Windows sends them (the high word is the vertical
// DPI, but only the low one counts); a DPI of 0 taken as 96, as the layout takes it.
TEST(ProgressWindow, TakesTheDpiFromTheLowWordOfBothMessagesAndNoneAs96) {
  constexpr UINT GetDpiScaledSize = 0x02E4;
  const UINT dpi = 2 * ScreenDpi();
  struct TWParamCase {
    const char* Name;
    WPARAM WParam;
    UINT Dpi;
  };
  const TWParamCase cases[] = {
      {"both words", MAKEWPARAM(dpi, dpi), dpi},
      {"another high word", MAKEWPARAM(dpi, 0xFFFF), dpi},
      {"none", 0, 96},
      {"none in the low word", MAKEWPARAM(0, dpi), 96},
  };
  for (const TWindowDpi::TLookup lookup : {NoFunctions, TWindowDpi::SystemLookup}) {
    TProgressWindow progress(GetModuleHandleW(nullptr), 1 << 30, TWindowDpi(lookup));
    const HWND window = Shown(progress);
    ASSERT_NE(window, nullptr);
    for (const TWParamCase& c : cases) {
      SCOPED_TRACE(c.Name);
      SIZE expected{}, wanted{};
      ASSERT_TRUE(SendMessageW(window, GetDpiScaledSize, c.Dpi, LPARAM(&expected)));
      ASSERT_TRUE(SendMessageW(window, GetDpiScaledSize, c.WParam, LPARAM(&wanted)));
      EXPECT_EQ(wanted.cx, expected.cx);
      EXPECT_EQ(wanted.cy, expected.cy);
      RECT suggested{0, 0, wanted.cx, wanted.cy};
      SendMessageW(window, WM_DPICHANGED, c.WParam, LPARAM(&suggested));
      ExpectLaidOutFor(window, c.Dpi);
    }
  }
}

HWND BarOf(HWND AWindow) {
  for (const HWND child : Children(AWindow)) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    // With or without the version of the controls' library before it.
    if (std::wstring_view(name).ends_with(PROGRESS_CLASSW)) return child;
  }
  return nullptr;
}

// A file whose system reports a size of 0 is read to its end, however long: its bar moves on its
// own, without a figure, and is never full before the check ends. A known size fills it.
TEST(ProgressWindow, AnUnknownLengthMovesTheBarWithoutAFigure) {
  struct TLengthCase {
    const char* Name;
    std::int64_t Total;
    bool Marquee;
    LRESULT Position;
  };
  const TLengthCase cases[] = {{"known", 1 << 30, false, 1000}, {"unknown", 0, true, 0}};
  for (const TLengthCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TProgressWindow progress(GetModuleHandleW(nullptr), c.Total);
    const HWND window = Shown(progress);
    ASSERT_NE(window, nullptr);
    // Read on past the size, after the least time between two figures.
    Sleep(600);
    EXPECT_TRUE(progress.Advance(std::int64_t(1) << 40));
    const HWND bar = BarOf(window);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ((GetWindowLongW(bar, GWL_STYLE) & PBS_MARQUEE) != 0, c.Marquee);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), c.Position);
  }
}

// A top-level window of this process for a test, destroyed with it.
class TTestWindow {
public:
  TTestWindow(const wchar_t* ACaption, bool AShown) {
    FWindow = CreateWindowExW(AShown ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW, L"STATIC", ACaption,
                              WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (AShown) ShowWindow(FWindow, SW_SHOWNORMAL);
  }
  ~TTestWindow() { DestroyWindow(FWindow); }
  TTestWindow(const TTestWindow&) = delete;
  TTestWindow& operator=(const TTestWindow&) = delete;
  HWND Handle() const { return FWindow; }

private:
  HWND FWindow;
};

// The messages of the windows' activations handled, as the launcher's next modal loop would.
void Settle() {
  MSG message{};
  for (int round = 0; round < 5; ++round) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&message);
    Sleep(20);
  }
}

TEST(ProgressWindow, HandsTheForegroundToTheQuestionsOwnerAsItGoes) {
  struct TForegroundCase {
    const char* Name;
    bool SwitchedAway;
  };
  for (const TForegroundCase c : {TForegroundCase{"the window in the foreground", false},
                                  TForegroundCase{"the player gone to another window", true}}) {
    SCOPED_TRACE(c.Name);
    // The application window, never shown, and another program's window behind the progress.
    const TTestWindow owner(L"owner", false);
    const TTestWindow other(L"another program", true);
    auto progress = std::make_unique<TProgressWindow>(GetModuleHandleW(nullptr), 1 << 30,
                                                      TWindowDpi(), owner.Handle());
    const HWND window = Shown(*progress);
    ASSERT_NE(window, nullptr);
    Settle();
    ASSERT_EQ(GetForegroundWindow(), window);
    if (c.SwitchedAway) {
      SetForegroundWindow(other.Handle());
      Settle();
      ASSERT_EQ(GetForegroundWindow(), other.Handle());
    }
    progress.reset();
    Settle();
    // Kept within the launcher, for the question that follows; never taken from where the
    // player has gone.
    EXPECT_EQ(GetForegroundWindow(), c.SwitchedAway ? other.Handle() : owner.Handle());
  }
}

// Each read of the archive held until the check has lasted a second, so that its progress is
// due on the screen; whether the window was seen meanwhile is noted.
class TSlowStream final : public TStream {
public:
  TSlowStream(std::unique_ptr<TStream> AInner, bool& AWindowSeen)
      : FInner(std::move(AInner)), FWindowSeen(AWindowSeen) {}
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    if (GetTickCount64() - FStart < 1000) Sleep(100);
    if (FindProgressWindow()) FWindowSeen = true;
    return FInner->Read(ABuffer, std::min<std::int64_t>(ACount, 64 * 1024));
  }
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override {
    return FInner->Write(ABuffer, ACount);
  }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    return FInner->Seek(AOffset, AOrigin);
  }
  std::int64_t Size() override { return FInner->Size(); }

private:
  std::unique_ptr<TStream> FInner;
  bool& FWindowSeen;
  ULONGLONG FStart = GetTickCount64();
};

// The real platform's progress, with the question and the start recorded.
class TShownProgressPlatform final : public TRecordingPlatform {
public:
  explicit TShownProgressPlatform(LauncherPlatform& AReal)
      : TRecordingPlatform(AReal), FReal(AReal) {}
  std::unique_ptr<TCheckProgress> BeginCheck(std::int64_t ATotal) override {
    return FReal.BeginCheck(ATotal);
  }

private:
  LauncherPlatform& FReal;
};

int Created = 0;
LRESULT CALLBACK CountCreated(HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
  if (AMessage == WM_NCCREATE) ++Created;
  return DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
}

// The window's class taken by someone else first, so that its registration fails.
class TClassTaken {
public:
  TClassTaken() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = CountCreated;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = TProgressWindow::ClassName;
    EXPECT_NE(RegisterClassExW(&windowClass), 0);
  }
  ~TClassTaken() { UnregisterClassW(TProgressWindow::ClassName, GetModuleHandleW(nullptr)); }
  TClassTaken(const TClassTaken&) = delete;
  TClassTaken& operator=(const TClassTaken&) = delete;
};

TEST(ProgressWindow, AWindowThatCannotBeMadeIsDoneWithout) {
  const TClassTaken taken;
  TProgressWindow progress(GetModuleHandleW(nullptr), 1 << 30);
  const ULONGLONG start = GetTickCount64();
  for (std::int64_t done = 0; GetTickCount64() - start < 1000; done += 1000) {
    EXPECT_TRUE(progress.Advance(done));
    Sleep(20);
  }
  EXPECT_EQ(Created, 0);
}

TEST(ProgressWindow, TheLaunchGoesOnToItsDigestWithOrWithoutTheWindow) {
  for (const bool classTaken : {false, true}) {
    SCOPED_TRACE(classTaken ? "the class taken" : "the window shown");
    std::unique_ptr<TClassTaken> taken;
    if (classTaken) taken = std::make_unique<TClassTaken>();
    Created = 0;
    TGameFolder folder;
    const TBytes content = ArchiveContent(4 * 1024 * 1024 + 5);
    folder.WriteArchive(content);
    TIdHashMessageDigest5 md5;
    Win32LauncherPlatform real(nullptr);
    TShownProgressPlatform platform(real);
    bool windowSeen = false;
    platform.WrapStream = [&](std::unique_ptr<TStream> AStream) -> std::unique_ptr<TStream> {
      return std::make_unique<TSlowStream>(std::move(AStream), windowSeen);
    };

    EXPECT_EQ(RunLaunchSequence(platform, md5.HashBytesAsHex(content)), 0);
    EXPECT_EQ(windowSeen, !classTaken);
    EXPECT_EQ(platform.ShellRequests.size(), 1u);
    EXPECT_TRUE(platform.Questions.empty());
    EXPECT_EQ(Created, 0);
    EXPECT_EQ(FindProgressWindow(), nullptr);
  }
}

} // namespace
