#include "ReadAhead.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>

#include "ReaderThread.h"

// Whole pages, and whole blocks of most disks.
constexpr std::size_t RingAlignment = 64 * 1024;

// What the caller asks of the inner stream besides reading.
struct TReadAheadCommand {
  enum TKind { Seek, Size } Kind = Size;
  std::int64_t Offset = 0;
  TSeekOrigin Origin = TSeekOrigin::soBeginning;
};

// The inner stream's outcome where it stopped delivering bytes: a read that delivered 0 or a
// negative count (with its read error), or that raised.
struct TReadAheadEnd {
  // What the read was asked for: a read claiming more is handed on as claiming more than the
  // caller asked for, by as much.
  std::int64_t Asked = 0;
  std::int64_t Delivered = 0;
  int Error = 0;
  std::exception_ptr Raised;
};

// Everything the reader thread touches lives here, owned by the stream and the thread together:
// the last of them to let go releases it, so a stream destroyed while a read waits frees nothing
// under the reader.
struct TReadAheadStream::TShared {
  std::unique_ptr<TStream> Inner;
  // Not cleared first: only the pages a read fills are ever touched, so a small file costs
  // little of it. Ring starts on a RingAlignment boundary inside it: a file read without the
  // system's cache (a network share, FUSE's direct_io) is asked for in pieces that follow the
  // pages of the buffer, one piece more per read when the buffer straddles a page.
  std::unique_ptr<std::uint8_t[]> Storage;
  std::uint8_t* Ring = nullptr;
  std::int64_t RingSize = 0;
  std::int64_t ReadSize;

  std::mutex Lock;
  // Bytes, an end or an answer for the caller.
  std::condition_variable ForCaller;
  // Room, a wish to read, a command or the stop for the reader.
  std::condition_variable ForReader;
  // Bytes put into the ring and taken from it since it was last emptied; the caller takes
  // [Taken, Written) and the reader fills from Written, each without the lock.
  std::int64_t Written = 0;
  std::int64_t Taken = 0;
  // Reading ahead is wanted from the caller's first read until an end or a seek.
  bool Wanted = false;
  // What the caller, waiting, still asks for: past the size, the reader reads only that.
  std::int64_t Demand = 0;
  // Met after the bytes in the ring; nothing is read past it until the caller has taken it.
  std::optional<TReadAheadEnd> End;
  std::optional<TReadAheadCommand> Command;
  // Commands are numbered, so an answer reaches only the caller that asked.
  std::uint64_t Asked = 0;
  std::uint64_t Answered = 0;
  std::int64_t Answer = 0;
  std::exception_ptr AnswerRaised;
  // The reader is inside a call of the inner stream, which may not return for a long time.
  bool InCall = false;
  bool Stop = false;

  std::int64_t Capacity() const { return RingSize; }
  // Back to an empty ring, and no reading ahead until the caller reads again.
  void Empty() {
    Written = Taken = 0;
    End.reset();
    Wanted = false;
    Demand = 0;
  }
};

namespace {

using TShared = TReadAheadStream::TShared;

// What only the reader knows of the inner stream: its position, once a seek has told it, and
// the size it last gave.
struct TReaderView {
  std::optional<std::int64_t> Position;
  std::optional<std::int64_t> Size;

  // Reading ahead goes as far as the size the caller reads by. A file has nothing past it, and a
  // stream that does (a file of /proc) is read there only as the caller asks, in its counts,
  // as without a read-ahead: a read that fails only once is then met where the caller meets it.
  bool Ahead() const { return !Position || !Size || *Position < *Size; }
  std::int64_t Room() const {
    return Position && Size ? *Size - *Position : std::numeric_limits<std::int64_t>::max();
  }
};

// The command on the reader's thread. AUnread: the bytes read ahead and not yet taken, by which
// the inner stream's position is ahead of the caller's. A seek that moves the position drops
// them; one that fails leaves everything as it was.
std::int64_t Carry(TStream& AInner, const TReadAheadCommand& ACommand, std::int64_t AUnread,
                   bool& AEmpty, TReaderView& AView) {
  if (ACommand.Kind == TReadAheadCommand::Size) {
    AView.Size = AInner.Size();
    return *AView.Size;
  }
  if (ACommand.Origin != TSeekOrigin::soCurrent) {
    AView.Position = AInner.Seek(ACommand.Offset, ACommand.Origin);
    AEmpty = true;
    return *AView.Position;
  }
  // Where the caller is: the inner stream's own answer, less what it is ahead by.
  if (ACommand.Offset == 0) {
    AView.Position = AInner.Seek(0, TSeekOrigin::soCurrent);
    return *AView.Position - AUnread;
  }
  if (AUnread > 0) AView.Position = AInner.Seek(-AUnread, TSeekOrigin::soCurrent);
  AEmpty = true;
  AView.Position = AInner.Seek(ACommand.Offset, TSeekOrigin::soCurrent);
  return *AView.Position;
}

void RunReader(const std::shared_ptr<TShared>& AShared) {
  TShared& s = *AShared;
  TReaderView view;
  std::unique_lock lock(s.Lock);
  for (;;) {
    s.ForReader.wait(lock, [&] {
      return s.Stop || s.Command ||
             (s.Wanted && !s.End && s.Written - s.Taken < s.Capacity() &&
              (view.Ahead() || s.Demand > 0));
    });
    if (s.Stop) return;

    if (s.Command) {
      const TReadAheadCommand command = *s.Command;
      const std::int64_t unread = s.Written - s.Taken;
      s.InCall = true;
      lock.unlock();
      std::int64_t answer = 0;
      std::exception_ptr raised;
      bool empty = false;
      try {
        answer = Carry(*s.Inner, command, unread, empty, view);
      } catch (...) {
        raised = std::current_exception();
      }
      lock.lock();
      s.InCall = false;
      if (s.Stop) return;
      if (empty) s.Empty();
      s.Command.reset();
      s.Answer = answer;
      s.AnswerRaised = raised;
      s.Answered = s.Asked;
      s.ForCaller.notify_all();
      continue;
    }

    // Into the free space that follows the last byte put in, up to the ring's end.
    const std::int64_t at = s.Written % s.Capacity();
    std::int64_t count =
        std::min({s.ReadSize, s.Capacity() - at, s.Capacity() - (s.Written - s.Taken)});
    // A wish is answered by the next read, whichever: a caller that still lacks bytes says so
    // again, and a stale one never reads past the size.
    count = std::min(count, view.Ahead() ? view.Room() : s.Demand);
    s.Demand = 0;
    std::uint8_t* const target = s.Ring + at;
    s.InCall = true;
    lock.unlock();
    TReadAheadEnd end;
    end.Asked = count;
    try {
      end.Delivered = s.Inner->Read(target, count);
      if (end.Delivered <= 0) {
        const auto* memory = dynamic_cast<const TReadErrorMemory*>(s.Inner.get());
        end.Error = memory ? memory->LastReadError() : 0;
      }
    } catch (...) {
      end.Raised = std::current_exception();
    }
    lock.lock();
    s.InCall = false;
    if (s.Stop) return;
    if (!end.Raised && end.Delivered > 0 && end.Delivered <= count) {
      s.Written += end.Delivered;
      if (view.Position) *view.Position += end.Delivered;
    } else {
      // More than asked for is no byte count to trust: handed on as it came.
      s.End = end;
    }
    s.ForCaller.notify_all();
  }
}

} // namespace

TReadAheadStream::TReadAheadStream(std::unique_ptr<TStream> AInner, TReadAheadShape AShape)
    : FShared(std::make_shared<TShared>()) {
  FShared->Inner = std::move(AInner);
  FShared->ReadSize = std::max<std::int64_t>(AShape.BufferSize, 1);
  FShared->RingSize = FShared->ReadSize * std::max(AShape.BufferCount, 1);
  FShared->Storage = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(FShared->RingSize) +
                                                                    RingAlignment);
  void* start = FShared->Storage.get();
  std::size_t room = std::size_t(FShared->RingSize) + RingAlignment;
  FShared->Ring = static_cast<std::uint8_t*>(
      std::align(RingAlignment, std::size_t(FShared->RingSize), start, room));
  try {
    FReader = StartReaderThread([shared = FShared] { RunReader(shared); });
  } catch (const std::system_error&) {
    // No thread to be had: read on the caller's thread, as without a read-ahead.
    FShared->Storage.reset();
    FShared->Ring = nullptr;
    FShared->RingSize = 0;
  }
}

TReadAheadStream::~TReadAheadStream() {
  if (!FReader.joinable()) return;
  bool inCall = false;
  {
    const std::lock_guard lock(FShared->Lock);
    FShared->Stop = true;
    inCall = FShared->InCall;
  }
  FShared->ForReader.notify_all();
  // A reader between calls sees the stop before it makes another, so it ends at once. One inside
  // a call may wait for a stalled file for long: it is left to end on its own, holding what it
  // needs until then.
  if (inCall) {
    FReader.detach();
  } else {
    FReader.join();
  }
}

template <class TReady>
void TReadAheadStream::Wait(std::unique_lock<std::mutex>& ALock, TReady AReady) {
  while (!AReady()) {
    if (!FWaiting) {
      FShared->ForCaller.wait(ALock, AReady);
      return;
    }
    if (FShared->ForCaller.wait_for(ALock, WaitSlice, AReady)) return;
    ALock.unlock();
    FWaiting();
    ALock.lock();
  }
}

std::int64_t TReadAheadStream::Read(void* ABuffer, std::int64_t ACount) {
  if (ACount <= 0) return 0;
  TShared& s = *FShared;
  if (!FReader.joinable()) {
    const std::int64_t delivered = s.Inner->Read(ABuffer, ACount);
    const auto* memory = dynamic_cast<const TReadErrorMemory*>(s.Inner.get());
    FLastReadError = memory ? memory->LastReadError() : 0;
    return delivered;
  }

  // All that was asked for, as a read of a file gives it, unless an end comes first: the bytes
  // before it now, the end at the next read.
  std::unique_lock lock(s.Lock);
  std::int64_t filled = 0;
  for (;;) {
    if (s.Written > s.Taken) {
      const std::int64_t at = s.Taken % s.Capacity();
      const std::int64_t count =
          std::min({ACount - filled, s.Written - s.Taken, s.Capacity() - at});
      // The reader writes only past Written, never over bytes not yet taken.
      lock.unlock();
      std::memcpy(static_cast<std::uint8_t*>(ABuffer) + filled, s.Ring + at, std::size_t(count));
      lock.lock();
      s.Taken += count;
      filled += count;
      s.ForReader.notify_one();
      if (filled == ACount) break;
      continue;
    }
    if (s.End) {
      if (filled > 0) break;
      const TReadAheadEnd end = std::move(*s.End);
      s.End.reset();
      // The next read asks the inner stream again, as a read after an end would.
      s.Wanted = false;
      lock.unlock();
      FLastReadError = end.Error;
      if (end.Raised) std::rethrow_exception(end.Raised);
      if (end.Delivered > end.Asked) {
        // None of it is taken as bytes; the caller sees the claim as the plain read gives it.
        const std::int64_t excess = end.Delivered - end.Asked;
        return excess > std::numeric_limits<std::int64_t>::max() - ACount
                   ? std::numeric_limits<std::int64_t>::max()
                   : ACount + excess;
      }
      return end.Delivered;
    }
    s.Wanted = true;
    s.Demand = ACount - filled;
    s.ForReader.notify_one();
    Wait(lock, [&] { return s.Written > s.Taken || s.End.has_value(); });
    s.Demand = 0;
  }
  FLastReadError = 0;
  return filled;
}

std::int64_t TReadAheadStream::Write(const void*, std::int64_t) { return 0; }

std::int64_t TReadAheadStream::Ask(const TReadAheadCommand& ACommand) {
  TShared& s = *FShared;
  if (!FReader.joinable()) {
    bool empty = false;
    TReaderView view;
    return Carry(*s.Inner, ACommand, 0, empty, view);
  }
  std::unique_lock lock(s.Lock);
  // One given up by a wait that raised may still be waiting for the reader.
  Wait(lock, [&] { return !s.Command.has_value(); });
  s.Command = ACommand;
  const std::uint64_t number = ++s.Asked;
  s.ForReader.notify_one();
  Wait(lock, [&] { return s.Answered == number; });
  const std::exception_ptr raised = std::move(s.AnswerRaised);
  s.AnswerRaised = nullptr;
  const std::int64_t answer = s.Answer;
  lock.unlock();
  if (raised) std::rethrow_exception(raised);
  return answer;
}

std::int64_t TReadAheadStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  return Ask({TReadAheadCommand::Seek, AOffset, AOrigin});
}

std::int64_t TReadAheadStream::Size() { return Ask({TReadAheadCommand::Size}); }
