// The single-instance guard in this process, on mutexes of the test's own names: which state of the
// name makes a start the first copy, and that the first copy keeps the mutex after its guard is gone.
// Other holders are threads of this process: a mutex is owned by a thread.
#include "single_instance.h"

#include <base_win/win32_owners.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

namespace {

// A name no other test and no other run uses.
std::string FreshMutexName() {
  static int serial = 0;
  return "torquenix_single_instance_test_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++serial);
}

// A thread that creates the mutex |name| as its owner, then either ends at once, without releasing it
// (the mutex is abandoned; the thread's handle to it stays open in this process), or keeps it until the
// object goes.
class OwningThread {
 public:
  enum class Ending { kAbandonsAtOnce, kReleasesWhenDone };

  OwningThread(const std::string& name, Ending ending)
      : name_(name), ending_(ending), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        owns_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        thread_(CreateThread(nullptr, 0, &Run, this, 0, nullptr)) {}
  ~OwningThread() {
    SetEvent(done_.get());
    WaitForSingleObject(thread_.get(), INFINITE);
  }

  OwningThread(const OwningThread&) = delete;
  OwningThread& operator=(const OwningThread&) = delete;

  // Once the thread owns the mutex, and, when it abandons it, once it has ended.
  bool Ready() const {
    if (!thread_ || WaitForSingleObject(owns_.get(), kPatienceMs) != WAIT_OBJECT_0) {
      return false;
    }
    return ending_ != Ending::kAbandonsAtOnce || WaitForSingleObject(thread_.get(), kPatienceMs) == WAIT_OBJECT_0;
  }

 private:
  static constexpr DWORD kPatienceMs = 10000;

  static DWORD WINAPI Run(void* parameter) {
    auto* const self = static_cast<OwningThread*>(parameter);
    self->mutex_.reset(CreateMutexA(nullptr, TRUE, self->name_.c_str()));
    SetEvent(self->owns_.get());
    if (self->ending_ == Ending::kReleasesWhenDone) {
      WaitForSingleObject(self->done_.get(), INFINITE);
      ReleaseMutex(self->mutex_.get());
    }
    return 0;
  }

  std::string name_;
  Ending ending_;
  UniqueKernelHandle done_;
  UniqueKernelHandle owns_;
  // Closed with the object, after the thread: an abandoned mutex stays open until then.
  UniqueKernelHandle mutex_;
  UniqueKernelHandle thread_;
};

// Who holds the mutex's name when the guard is taken.
enum class Holder { kNobody, kAnotherThread, kEndedThread, kEventOfTheName };

struct GuardCase {
  const char* label;
  Holder holder;
  bool first_copy;
};

const GuardCase kGuardCases[] = {
    {"free name", Holder::kNobody, true},
    {"mutex owned by another thread", Holder::kAnotherThread, false},
    // The owner ended without letting go, while this process kept the mutex open.
    {"mutex abandoned by an ended thread", Holder::kEndedThread, true},
    // The guard cannot even create its mutex.
    {"an event of the name", Holder::kEventOfTheName, false},
};

TEST(SingleInstanceTest, WhoHoldsTheNameDecidesWhetherThisIsTheFirstCopy) {
  for (const GuardCase& test_case : kGuardCases) {
    SCOPED_TRACE(test_case.label);
    const std::string name = FreshMutexName();
    std::optional<OwningThread> owner;
    UniqueKernelHandle event;
    if (test_case.holder == Holder::kAnotherThread || test_case.holder == Holder::kEndedThread) {
      owner.emplace(name, test_case.holder == Holder::kAnotherThread ? OwningThread::Ending::kReleasesWhenDone
                                                                       : OwningThread::Ending::kAbandonsAtOnce);
      ASSERT_TRUE(owner->Ready());
    } else if (test_case.holder == Holder::kEventOfTheName) {
      event.reset(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
      ASSERT_TRUE(event);
    }
    const SingleInstance guard(name.c_str());
    EXPECT_EQ(guard.IsFirstCopy(), test_case.first_copy);
  }
}

// What a wait without time-out on the mutex |name| gives on a thread of its own; WAIT_FAILED when the
// mutex cannot be opened. The thread lets go of what it takes.
struct WaitOnAnotherThread {
  std::string name;
  DWORD result = WAIT_FAILED;

  static DWORD WINAPI Run(void* parameter) {
    auto* const self = static_cast<WaitOnAnotherThread*>(parameter);
    const UniqueKernelHandle mutex(OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, self->name.c_str()));
    self->result = mutex ? WaitForSingleObject(mutex.get(), 0) : WAIT_FAILED;
    if (self->result == WAIT_OBJECT_0 || self->result == WAIT_ABANDONED) {
      ReleaseMutex(mutex.get());
    }
    return 0;
  }
};

DWORD WaitResultOnAnotherThread(const std::string& name) {
  WaitOnAnotherThread wait{name};
  const UniqueKernelHandle thread(CreateThread(nullptr, 0, &WaitOnAnotherThread::Run, &wait, 0, nullptr));
  if (!thread || WaitForSingleObject(thread.get(), INFINITE) != WAIT_OBJECT_0) {
    return WAIT_FAILED;
  }
  return wait.result;
}

TEST(SingleInstanceTest, FirstCopyKeepsTheMutexAfterItsGuardIsGone) {
  const std::string name = FreshMutexName();
  { const SingleInstance guard(name.c_str()); }
  EXPECT_EQ(WaitResultOnAnotherThread(name), static_cast<DWORD>(WAIT_TIMEOUT));
}

}  // namespace
