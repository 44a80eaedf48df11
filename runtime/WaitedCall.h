// A call to the system that may stall (the look-up or the open of a file on a share that pauses,
// a disk waking up), made by a thread of its own, so that whoever waits for it is told every
// WaitSlice that time passes, and may give up the wait without waiting for the call.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "ReaderThread.h"

namespace waited_call_detail {
// The call, its outcome and the lock: owned by the caller and the thread together, so that a
// caller that gave up frees nothing under a call still in progress, and whatever the call
// returns late (an open file) is released by the thread as it ends.
template <class TResult> struct TShared {
  std::function<TResult()> Call;
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  std::optional<TResult> Result;
  std::exception_ptr Raised;
};
// Whether a call was given up while still in progress.
inline std::atomic<bool> LeftBehind{false};
} // namespace waited_call_detail

// A call given up may return at any moment, on its own thread: the process should end without
// its teardown (static objects destroyed, the sanitizers' checks), which that thread could run
// into.
inline bool WaitedCallLeftBehind() { return waited_call_detail::LeftBehind.load(); }

// ACall's outcome, or what it raised. AWaiting is called on the caller's thread every ASlice while
// the call is in progress; whatever it throws ends the wait at once and passes to the caller,
// the call left to end on its own. ACall must own everything it touches. A thread that cannot be
// started is done without: ACall is then made on the caller's thread.
template <class TResult>
TResult CallWaited(std::function<TResult()> ACall, const std::function<void()>& AWaiting,
                   std::chrono::milliseconds ASlice) {
  using TShared = waited_call_detail::TShared<TResult>;
  const auto shared = std::make_shared<TShared>();
  shared->Call = std::move(ACall);
  std::thread thread;
  try {
    thread = StartReaderThread([shared] {
      std::optional<TResult> result;
      std::exception_ptr raised;
      try {
        result.emplace(shared->Call());
      } catch (...) {
        raised = std::current_exception();
      }
      const std::lock_guard lock(shared->Lock);
      shared->Result = std::move(result);
      shared->Raised = raised;
      shared->Finished = true;
      shared->Done.notify_all();
    });
  } catch (const std::system_error&) {
    return shared->Call();
  }
  std::unique_lock lock(shared->Lock);
  while (!shared->Done.wait_for(lock, ASlice, [&] { return shared->Finished; })) {
    lock.unlock();
    try {
      AWaiting();
    } catch (...) {
      // The call may not return for long: the thread ends on its own, holding what it needs.
      thread.detach();
      waited_call_detail::LeftBehind = true;
      throw;
    }
    lock.lock();
  }
  lock.unlock();
  thread.join();
  if (shared->Raised) std::rethrow_exception(shared->Raised);
  return std::move(*shared->Result);
}
