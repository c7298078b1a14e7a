#include "bounded_calls.h"

#include <base_win/win32_owners.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace torquenix::update {

// Shared by the asking thread and the calling one: whichever goes last frees it.
struct BoundedCalls::State {
  explicit State(std::size_t buffer_bytes) : bytes(buffer_bytes) { scratch.buffer = bytes; }

  std::mutex mutex;
  std::function<bool(Scratch&)> call;
  bool result = false;
  DWORD error = 0;
  // Set under the mutex: the thread takes no call after it and reports nothing.
  bool finished = false;
  std::vector<std::uint8_t> bytes;
  Scratch scratch;
  UniqueKernelHandle start{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  UniqueKernelHandle done{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};

namespace {

DWORD MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return left <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left, 24ll * 3600 * 1000));
}

}  // namespace

BoundedCalls::BoundedCalls(std::size_t buffer_bytes) : state_(std::make_shared<State>(buffer_bytes)) {
  if (!state_->start || !state_->done) {
    state_->finished = true;
    return;
  }
  auto* const held = new std::shared_ptr<State>(state_);
  const HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* parameter) -> DWORD {
        const std::unique_ptr<std::shared_ptr<State>> owned(static_cast<std::shared_ptr<State>*>(parameter));
        State& state = **owned;
        for (;;) {
          WaitForSingleObject(state.start.get(), INFINITE);
          std::function<bool(Scratch&)> call;
          {
            const std::lock_guard lock(state.mutex);
            if (state.finished) {
              return 0;
            }
            call = std::move(state.call);
          }
          const bool result = call(state.scratch);
          const DWORD error = GetLastError();
          {
            const std::lock_guard lock(state.mutex);
            if (state.finished) {
              return 0;
            }
            state.result = result;
            state.error = error;
          }
          SetEvent(state.done.get());
        }
      },
      held, 0, nullptr);
  if (thread == nullptr) {
    delete held;
    state_->finished = true;
    return;
  }
  // Never joined: an abandoned call may outlast its caller.
  CloseHandle(thread);
}

BoundedCalls::~BoundedCalls() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->finished = true;
  }
  if (state_->start) {
    SetEvent(state_->start.get());
  }
}

BoundedCalls::Wait BoundedCalls::Run(const std::function<bool(Scratch&)>& call,
                                     std::chrono::steady_clock::time_point deadline, HANDLE cancel, bool* result,
                                     DWORD* error) {
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->finished) {
      return Wait::kNoThread;
    }
    state_->call = call;
  }
  SetEvent(state_->start.get());
  const HANDLE events[] = {state_->done.get(), cancel};
  const DWORD woken = WaitForMultipleObjects(cancel != nullptr ? 2 : 1, events, FALSE, MillisecondsUntil(deadline));
  const std::lock_guard lock(state_->mutex);
  if (woken == WAIT_OBJECT_0) {
    *result = state_->result;
    *error = state_->error;
    return Wait::kDone;
  }
  state_->finished = true;
  return woken == WAIT_OBJECT_0 + 1 ? Wait::kCancelled : Wait::kDeadline;
}

const BoundedCalls::Scratch& BoundedCalls::LastScratch() const { return state_->scratch; }

}  // namespace torquenix::update
