#ifndef UPDATER_WINDOWS_BOUNDED_CALLS_H_
#define UPDATER_WINDOWS_BOUNDED_CALLS_H_

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace torquenix::update {

// The blocking calls of one WinHTTP request, made one at a time on a thread of their own, so that the
// thread that asks waits for each at most until the request's deadline or a cancel event. WinHTTP's
// own timeouts do not bound a server that answers slowly enough: header lines that keep coming, or
// (under Wine) a connection that is accepted and never answered, hold a synchronous call for good.
//
// A call still running at the deadline or the cancel is abandoned: the caller then closes the
// request's handle, which ends the call (on Windows at once; under Wine once the connection ends), and
// the thread ends after it by itself; nobody waits for it. From then on every Run answers at once.
// What a call writes goes into this object's scratch, which lives as long as the thread does.
class BoundedCalls {
 public:
  struct Scratch {
    DWORD number = 0;
    std::span<std::uint8_t> buffer;
  };

  enum class Wait {
    kDone,       // the call returned: |result| and |error| hold its answer
    kDeadline,   // the deadline passed first
    kCancelled,  // the cancel event was set first
    kNoThread,   // there is no thread (it could not be started) or an earlier call was abandoned
  };

  // |buffer_bytes|: the size of the scratch buffer. The thread starts here.
  explicit BoundedCalls(std::size_t buffer_bytes);
  // Lets the thread end once it is idle; never waits for it.
  ~BoundedCalls();
  BoundedCalls(const BoundedCalls&) = delete;
  BoundedCalls& operator=(const BoundedCalls&) = delete;

  // Runs |call| on the thread with the scratch, and waits for it until |deadline| or |cancel| (may be
  // null). With kDone, |*result| is what it returned and |*error| the thread's GetLastError() after it.
  Wait Run(const std::function<bool(Scratch&)>& call, std::chrono::steady_clock::time_point deadline, HANDLE cancel,
           bool* result, DWORD* error);

  // What the last call that came back (kDone) left there; only between calls.
  const Scratch& LastScratch() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace torquenix::update

#endif  // UPDATER_WINDOWS_BOUNDED_CALLS_H_
