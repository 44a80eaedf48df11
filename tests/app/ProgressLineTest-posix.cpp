// The progress line as a terminal receives it, from a process whose controlling terminal is a
// pseudo-terminal of the test's: the figure, none for an archive whose system reports a size of 0,
// and nothing at all, the erase included, once the launcher is no longer in the foreground.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/select.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "LauncherPlatform.h"
#include "ProgressLine-posix.h"

namespace {

struct TLineCase {
  const char* Name;
  std::int64_t Total;
  // Moved to the background after the line was drawn, as a shell's "bg" does.
  bool ToTheBackground;
  const char* Expected;
};

const TLineCase LineCases[] = {
    {"Figure", 1000, false, "\rKontrola verze hry\u2026 50 %\x1b[K\r\x1b[K"},
    {"SizeOfZero", 0, false, "\rKontrola verze hry\u2026\x1b[K\r\x1b[K"},
    {"Background", 1000, true, "\rKontrola verze hry\u2026 50 %\x1b[K"},
};

void PrintTo(const TLineCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// In a session of its own whose controlling terminal is ATerminal, as a shell starts a program.
[[noreturn]] void DrawOn(const char* ATerminal, const TLineCase& ACase) {
  ::setsid();
  const int terminal = ::open(ATerminal, O_RDWR);
  if (terminal < 0 || ::dup2(terminal, STDERR_FILENO) < 0) ::_exit(2);
  pid_t foreground = 0;
  {
    TProgressLine line(ACase.Total);
    std::this_thread::sleep_for(ProgressDelay + std::chrono::milliseconds(50));
    line.Advance(500);
    if (ACase.ToTheBackground) {
      foreground = ::fork();
      if (foreground == 0) {
        ::setpgid(0, 0);
        ::pause();
        ::_exit(0);
      }
      ::setpgid(foreground, foreground);
      if (::tcsetpgrp(STDERR_FILENO, foreground) != 0) ::_exit(3);
    }
  }
  if (foreground > 0) {
    ::kill(foreground, SIGKILL);
    ::waitpid(foreground, nullptr, 0);
  }
  ::_exit(0);
}

class ProgressLineOnATerminal : public testing::TestWithParam<TLineCase> {};

TEST_P(ProgressLineOnATerminal, ShowsWhatItShouldAndNothingFromTheBackground) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) DrawOn(terminal.c_str(), GetParam());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // What the terminal was sent; the end of it once the program and its terminal are gone.
  std::string shown;
  for (;;) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(master, &ready);
    timeval wait{1, 0};
    if (::select(master + 1, &ready, nullptr, nullptr, &wait) <= 0) break;
    char chunk[256];
    const ssize_t got = ::read(master, chunk, sizeof chunk);
    if (got <= 0) break;
    shown.append(chunk, std::size_t(got));
  }
  ::close(master);
  EXPECT_EQ(shown, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, ProgressLineOnATerminal, testing::ValuesIn(LineCases),
                         [](const testing::TestParamInfo<TLineCase>& AInfo) {
                           return AInfo.param.Name;
                         });

} // namespace
