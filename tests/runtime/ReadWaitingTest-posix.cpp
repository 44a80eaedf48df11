// The one read of a descriptor on Linux, where it waits: a signal whose handler does not restart
// reads, a non-blocking pipe whose writer pauses, a wait given up by its cancel. (EAGAIN from a
// file on disk, which must not be waited on, is met on a file system that gives it:
// tests/fuse/stalled_read_posix_test.py.)
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "ReadWaiting-posix.h"

namespace {

using namespace std::chrono_literals;

std::atomic<int> Signals{0};
extern "C" void CountSignal(int) { ++Signals; }

struct TPipe {
  int Read = -1, Write = -1;
  TPipe() {
    int ends[2];
    if (::pipe(ends) == 0) {
      Read = ends[0];
      Write = ends[1];
    }
  }
  ~TPipe() {
    if (Read >= 0) ::close(Read);
    if (Write >= 0) ::close(Write);
  }
  void NonBlocking() const { ::fcntl(Read, F_SETFL, ::fcntl(Read, F_GETFL) | O_NONBLOCK); }
  void Send(const std::string& AText) const {
    ASSERT_EQ(::write(Write, AText.data(), AText.size()), ssize_t(AText.size()));
  }
};

// A handler without SA_RESTART: a read it interrupts fails with EINTR.
class TInterruptingSignal {
public:
  TInterruptingSignal() {
    struct sigaction action {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGUSR1, &action, &FFormer);
  }
  ~TInterruptingSignal() { sigaction(SIGUSR1, &FFormer, nullptr); }

private:
  struct sigaction FFormer {};
};

TEST(ReadWaiting, ASignalThatDoesNotRestartReadsDoesNotEndTheRead) {
  for (const bool nonBlocking : {false, true}) {
    SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
    const TInterruptingSignal handler;
    const TPipe pipe;
    if (nonBlocking) pipe.NonBlocking();
    Signals = 0;
    const pthread_t reader = pthread_self();
    std::thread writer([&] {
      // Signals while the read (or its wait) is under way, then the bytes.
      for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(50ms);
        pthread_kill(reader, SIGUSR1);
      }
      std::this_thread::sleep_for(50ms);
      pipe.Send("after");
    });
    char buffer[16] = {};
    const ssize_t delivered = ReadWaiting(pipe.Read, buffer, sizeof buffer);
    const int error = errno;
    writer.join();
    EXPECT_EQ(delivered, 5) << "errno " << error;
    EXPECT_EQ(std::string(buffer, 5), "after");
    EXPECT_EQ(Signals.load(), 3);
  }
}

TEST(ReadWaiting, ANonBlockingPipeWhoseWriterPausesIsWaitedOnToItsEnd) {
  TPipe pipe;
  pipe.NonBlocking();
  std::thread writer([&] {
    std::this_thread::sleep_for(100ms);
    pipe.Send("one");
    std::this_thread::sleep_for(100ms);
    pipe.Send("two");
    std::this_thread::sleep_for(100ms);
    ::close(pipe.Write);
    pipe.Write = -1;
  });
  std::string received;
  char buffer[16];
  for (;;) {
    const ssize_t delivered = ReadWaiting(pipe.Read, buffer, sizeof buffer);
    ASSERT_GE(delivered, 0) << "errno " << errno;
    if (delivered == 0) break;
    received.append(buffer, std::size_t(delivered));
  }
  writer.join();
  EXPECT_EQ(received, "onetwo");
}

TEST(ReadWaiting, AWaitEndsOnceItsCancelIsSet) {
  const TPipe pipe;
  pipe.NonBlocking();
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    cancel = true;
  });
  char buffer[16];
  const ssize_t delivered = ReadWaiting(pipe.Read, buffer, sizeof buffer, &cancel);
  const int error = errno;
  canceller.join();
  EXPECT_EQ(delivered, -1);
  EXPECT_EQ(error, ECANCELED);
}

TEST(ReadWaiting, AReadErrorIsGivenAtOnce) {
  char buffer[16];
  EXPECT_EQ(ReadWaiting(-1, buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, EBADF);
}

} // namespace
