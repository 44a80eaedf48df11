// A stream read ahead of its reader by a thread of its own, into a few large buffers, so that a
// slow file and the digest that reads it overlap, and so that whoever waits for a read that
// stalls is told, every WaitSlice, that time is passing (a window answers its messages then, and
// may give up the wait).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "Stream.h"

struct TReadAheadCommand;

// How the read-ahead is laid out; the defaults are the launcher's.
struct TReadAheadShape {
  // Buffers of BufferSize bytes, each the most one read of the inner stream asks for: the
  // digest's own read size, so that all of them stay in a core's cache on a warm file.
  int BufferCount = 4;
  std::int64_t BufferSize = 256 << 10;
};

class TReadAheadStream final : public TStream, public TReadErrorMemory {
public:
  // How often a waiting caller is told that time is passing.
  static constexpr std::chrono::milliseconds WaitSlice{30};

  // Takes AInner over: from now on only the reader thread touches it, and whichever of the two
  // ends last releases it. Reading ahead begins at the first Read, so that a Size or Seek asked
  // before it is answered at once. A thread that cannot be started is done without: the inner
  // stream is then read on the caller's thread, as it was.
  explicit TReadAheadStream(std::unique_ptr<TStream> AInner, TReadAheadShape AShape = {});
  // Never waits for a read in progress: the reader finishes it on its own and releases the inner
  // stream and its buffers then (at once, on this thread, when no read was in progress).
  ~TReadAheadStream() override;

  // AWaiting is called on the caller's thread every WaitSlice while a Read, Seek or Size waits
  // for the reader; whatever it throws ends the wait and passes to the caller. None: waits quietly.
  void WhileWaiting(std::function<void()> AWaiting) { FWaiting = std::move(AWaiting); }

  // The inner stream's bytes and ends as it delivered them, at the same places: a read that
  // delivered 0 or a negative count, or that raised, is met at the position where it happened,
  // after every byte before it.
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  // Handed to the inner stream; what was read ahead is dropped when the position moves.
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  std::int64_t Size() override;
  // The inner stream's error (TReadErrorMemory) of the read whose outcome the last Read gave.
  int LastReadError() const override { return FLastReadError; }

  // Shared by the caller and the reader thread; defined with the reader.
  struct TShared;

private:
  std::shared_ptr<TShared> FShared;
  std::thread FReader;
  std::function<void()> FWaiting;
  int FLastReadError = 0;

  // Hands ACommand to the reader and waits for its outcome.
  std::int64_t Ask(const TReadAheadCommand& ACommand);
  // Until AReady, telling FWaiting every WaitSlice.
  template <class TReady> void Wait(std::unique_lock<std::mutex>& ALock, TReady AReady);
};
