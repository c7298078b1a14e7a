#include "updater.h"

#include <base_win/utf.h>
#include <base_win/win32_owners.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>

#include "core/download_check.h"
#include "core/feed_verification.h"
#include "core/offer.h"
#include "core/schedule.h"
#include "core/setup_outcome.h"
#include "http_get.h"
#include "install_layout.h"
#include "install_state.h"
#include "setup_download.h"
#include "setup_launch.h"
#include "support_events.h"
#include "update_folder.h"
#include "update_policy.h"
#include "update_store.h"

namespace torquenix::update {

namespace {

namespace install = torquenix::install;

// The feed is small: it gets a fixed time.
constexpr std::chrono::milliseconds kFeedDeadline{20000};

UpdateStatus StateOnly(UpdateState state) {
  UpdateStatus status;
  status.state = state;
  return status;
}

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Whether the launcher of the install folder that this program, of build |running|, runs from went
// back from |build| once (a program run from anywhere else has no such account).
bool RolledBackHere(const FileVersion& running, const std::string& build) {
  const std::optional<std::filesystem::path> root = install::InstallRootOf(install::ThisProgram(), running.ToString());
  if (!root) return false;
  const std::optional<install::InstallState> state = install::ReadInstallState(*root);
  return state && install::WasRolledBack(*state, build);
}

std::int64_t RandomSpread() {
  std::random_device device;
  return std::uniform_int_distribution<std::int64_t>(0, kMaxSpread)(device);
}

}  // namespace

struct Updater::Shared {
  explicit Shared(UpdaterSettings given) : settings(std::move(given)), http(settings.user_agent) {}

  // Declared before http, whose constructor takes the user agent from it: members are built in
  // declaration order.
  UpdaterSettings settings;
  HttpClient http;
  UpdateStore store;
  // Manual reset: once set it stays set, so the thread cannot miss a stop. check_event resets
  // itself, so one wait uses up one request.
  UniqueKernelHandle stop_event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  UniqueKernelHandle check_event{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  UniqueKernelHandle thread;
  std::atomic<bool> stopping{false};
  std::wstring feed_url;

  mutable std::mutex mutex;
  UpdateStatus status;
  // The accepted manifest whose setup is complete and verified.
  std::optional<Manifest> ready;
  // What the user agreed to install at close, and whether to start the program again after it.
  struct Consent {
    ReadyUpdate named;
    bool restart = false;
  };
  std::optional<Consent> consent;
  std::function<void()> listener;

  void Publish(UpdateStatus next, std::optional<Manifest> ready_manifest = std::nullopt) {
    std::function<void()> notify;
    std::optional<std::string> consent_withdrawn;
    {
      const std::lock_guard lock(mutex);
      if (next.state != UpdateState::kReady) {
        ready.reset();
      } else {
        ready = std::move(ready_manifest);
      }
      // A yes was for the setup the question named: any other one, or none, is not agreed to.
      if (consent && (!ready || ReadyOf(*ready) != consent->named)) {
        consent_withdrawn = consent->named.build;
        consent.reset();
      }
      if (status == next) {
        return;
      }
      status = std::move(next);
      notify = listener;
    }
    if (consent_withdrawn) {
      LogUpdateSetupNotStarted(*consent_withdrawn, "the ready update changed after the user agreed to install it");
    }
    if (notify && !stopping) {
      notify();
    }
  }

  static ReadyUpdate ReadyOf(const Manifest& manifest) {
    return ReadyUpdate{manifest.version, manifest.build.ToString(), manifest.setup.sha256};
  }

  static UpdateStatus StatusOf(UpdateState state, const Manifest& manifest) {
    UpdateStatus status;
    status.state = state;
    status.version = manifest.version;
    status.build = manifest.build;
    status.critical = manifest.critical;
    status.notes_url = manifest.notes_url;
    return status;
  }

  // One check; true when the feed was had and accepted (the schedule then waits a day).
  bool Check(std::optional<std::int64_t>* retry_after) {
    Publish(StateOnly(UpdateState::kChecking));
    LogUpdateCheck(UpdateLogUrl(feed_url));
    if (!UrlAllowed(feed_url)) {
      LogUpdateCheckFailed("the feed's address is not https, nor http to this machine");
      Publish(StateOnly(UpdateState::kFailed));
      return false;
    }
    std::string feed;
    HttpLimits limits;
    limits.max_total_bytes = kMaxFeedBytes;
    limits.deadline = kFeedDeadline;
    const HttpResult fetched = http.Get(
        feed_url, 0, limits, [&feed](std::uint64_t) { feed.clear(); return true; },
        [&feed](std::span<const std::uint8_t> bytes) {
          feed.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
          return true;
        });
    if (fetched.outcome == HttpOutcome::kStopped || stopping) {
      return false;
    }
    if (fetched.retry_after) {
      *retry_after = ParseRetryAfter(*fetched.retry_after, Now());
    }
    if (fetched.outcome == HttpOutcome::kTooLarge) {
      LogUpdateFeedRefused(FeedCheckName(FeedCheck::kTooLarge));
      Publish(StateOnly(UpdateState::kFailed));
      return false;
    }
    if (fetched.outcome != HttpOutcome::kComplete) {
      LogUpdateCheckFailed(HttpResultText(fetched));
      Publish(StateOnly(UpdateState::kFailed));
      return false;
    }

    const std::int64_t now = Now();
    const std::uint64_t held = store.HighestSequence();
    const FeedVerdict verdict = VerifyFeed(feed, settings.keys, FeedContext{now, held});
    if (verdict.check != FeedCheck::kAccepted || !verdict.manifest) {
      std::string why = FeedCheckName(verdict.check);
      if (!verdict.detail.empty()) {
        why += " (" + verdict.detail + ")";
      }
      LogUpdateFeedRefused(why);
      Publish(StateOnly(UpdateState::kFailed));
      return false;
    }
    const Manifest& manifest = *verdict.manifest;
    if (manifest.sequence > held) {
      store.SetHighestSequence(manifest.sequence);
    }
    store.SetLastCheck(now);
    const std::string build = manifest.build.ToString();
    OfferDecision decision = DecideOffer(manifest, settings.running, store.FailedAttempts(build));
    if (decision == OfferDecision::kOffer && RolledBackHere(settings.running, build)) {
      decision = OfferDecision::kRolledBack;
    }
    LogUpdateFeedOffer(manifest.sequence, build, OfferDecisionName(decision));
    if (decision != OfferDecision::kOffer) {
      if (settings.updates_folder) {
        UpdateFolder(*settings.updates_folder).DeleteAllBut(std::nullopt);
      }
      Publish(StateOnly(UpdateState::kIdle));
      return true;
    }
    Download(manifest);
    return true;
  }

  void Download(const Manifest& manifest) {
    UpdateStatus progress = StatusOf(UpdateState::kDownloading, manifest);
    progress.total = manifest.setup.size;
    const SetupDownloadOutcome outcome =
        DownloadSetup(http, manifest, settings.updates_folder, stopping, [&](std::uint64_t received) {
          progress.received = received;
          Publish(progress);
        });
    switch (outcome) {
      case SetupDownloadOutcome::kReady:
        Publish(StatusOf(UpdateState::kReady, manifest), manifest);
        return;
      case SetupDownloadOutcome::kFailed:
        Publish(StatusOf(UpdateState::kFailed, manifest));
        return;
      case SetupDownloadOutcome::kStopped:
        return;
    }
  }

  void Run() {
    std::int64_t next = FirstCheckTime(Now(), store.LastCheck(), RandomSpread());
    int failures = 0;
    for (;;) {
      const std::int64_t wait_seconds = std::max<std::int64_t>(0, next - Now());
      // With both events set the wait returns the lower index, so stop_event must stay first.
      const HANDLE events[] = {stop_event.get(), check_event.get()};
      // Capped at 0x7FFFFFFF ms, about 24.8 days, so the cast cannot overflow or give INFINITE. A
      // day, 86400 s, is 86400000 ms.
      const DWORD wait_ms = static_cast<DWORD>(std::min<std::int64_t>(wait_seconds * 1000, 0x7FFFFFFF));
      const DWORD woken = WaitForMultipleObjects(2, events, FALSE, wait_ms);
      if (stopping || woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) {
        return;
      }
      // A capped wait, or a clock set back meanwhile, ends before |next|; the rest is waited for
      // anew. A requested check skips this test.
      if (woken == WAIT_TIMEOUT && Now() < next) {
        continue;
      }
      std::optional<std::int64_t> retry_after;
      const bool succeeded = Check(&retry_after);
      if (stopping) {
        return;
      }
      if (succeeded) {
        failures = 0;
        next = NextCheckAfterSuccess(Now(), RandomSpread());
      } else {
        ++failures;
        next = Now() + RetryDelay(failures, retry_after);
      }
    }
  }
};

Updater::Updater(UpdaterSettings settings) : shared_(std::make_shared<Shared>(std::move(settings))) {
  shared_->feed_url = shared_->settings.feed_url;
}

Updater::~Updater() { Stop(); }

void Updater::SetListener(std::function<void()> listener) {
  const std::lock_guard lock(shared_->mutex);
  shared_->listener = std::move(listener);
}

UpdateStatus Updater::Status() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->status;
}

std::optional<ReadyUpdate> Updater::Ready() const {
  const std::lock_guard lock(shared_->mutex);
  if (!shared_->ready) {
    return std::nullopt;
  }
  return Shared::ReadyOf(*shared_->ready);
}

void Updater::CountEarlierSetup() {
  UpdateStore& store = shared_->store;
  const std::optional<std::string> started = store.SetupStarted();
  if (!started) {
    return;
  }
  const std::optional<FileVersion> build = FileVersion::Parse(*started);
  if (!build) {
    store.ClearSetupStarted();
    return;
  }
  const std::optional<std::string> recorded_text = store.RecordedSetupOutcome();
  const std::optional<RecordedSetupOutcome> recorded =
      recorded_text ? ParseSetupOutcome(*recorded_text) : std::nullopt;
  const std::optional<SetupProcess> process = store.StartedSetupProcess();
  const bool still_runs = process && SetupStillRuns(*process);
  const EarlierSetupVerdict verdict = DecideEarlierSetup(*build, shared_->settings.running, recorded, still_runs);
  if (verdict.undecided) {
    // Left for a later start: the setup is still waiting for this program to go.
    LogUpdateSetupOutcome(*started, "not installed yet at this start (" + verdict.reason + "): decided later");
    return;
  }
  store.ClearSetupStarted();
  if (verdict.installed) {
    LogUpdateSetupOutcome(*started, "installed");
    return;
  }
  if (!verdict.failed_attempt) {
    LogUpdateSetupOutcome(*started, "still not installed at this start, not a failed attempt (" + verdict.reason + ")");
    return;
  }
  const int attempts = store.FailedAttempts(*started) + 1;
  store.SetFailedAttempts(*started, attempts);
  LogUpdateSetupOutcome(*started, "still not installed at this start: failed attempt " + std::to_string(attempts) +
                                      " of " + std::to_string(kMaxInstallAttempts) + " (" + verdict.reason + ")");
}

void Updater::Start() {
  if (started_) {
    return;
  }
  started_ = true;
  // Done before the thread runs, as Check reads the attempt count for its offer, and before the
  // policy can end Start.
  CountEarlierSetup();
  const UpdatePolicy policy = ReadUpdatePolicy();
  for (const std::string& ignored : policy.ignored) {
    LogUpdatePolicyIgnored(ignored);
  }
  if (policy.disabled) {
    LogUpdatesDisabled();
    // No thread exists on this path, so a listener is called on the caller's thread.
    shared_->Publish(StateOnly(UpdateState::kDisabled));
    return;
  }
  if (policy.feed_url) {
    shared_->feed_url = *policy.feed_url;
  }
  if (!shared_->stop_event || !shared_->check_event) {
    return;
  }
  // The thread holds the shared state: a thread still busy at exit never sees it go.
  auto* const held = new std::shared_ptr<Shared>(shared_);
  const HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* parameter) -> DWORD {
        // Takes over |held| and releases it once Run returns; if no thread was created, Start
        // deletes it instead.
        const std::unique_ptr<std::shared_ptr<Shared>> shared(static_cast<std::shared_ptr<Shared>*>(parameter));
        (*shared)->Run();
        return 0;
      },
      held, 0, nullptr);
  if (thread == nullptr) {
    delete held;
    return;
  }
  shared_->thread.reset(thread);
}

void Updater::CheckNow() {
  // Before Start (the application asks as it starts, before the first frame) the thread finds the
  // event set and checks as soon as it runs.
  if (shared_->check_event && !shared_->stopping) {
    SetEvent(shared_->check_event.get());
  }
}

void Updater::InstallAtExit(const ReadyUpdate& named, bool restart) {
  {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->ready && Shared::ReadyOf(*shared_->ready) == named) {
      shared_->consent = Shared::Consent{named, restart};
      return;
    }
  }
  LogUpdateSetupNotStarted(named.build, "the ready update changed before the user agreed to install it");
}

void Updater::Stop() {
  if (!shared_->thread) {
    return;
  }
  // Set before the event, so the woken thread finds it true; Cancel is for a thread busy in a
  // request rather than waiting.
  shared_->stopping = true;
  SetEvent(shared_->stop_event.get());
  shared_->http.Cancel();
  WaitForSingleObject(shared_->thread.get(), kUpdaterStopWaitMs);
  shared_->thread.reset();
}

void Updater::FinishAtExit() {
  if (finished_) {
    return;
  }
  finished_ = true;
  Stop();
  std::optional<Manifest> manifest;
  std::optional<bool> restart;
  {
    const std::lock_guard lock(shared_->mutex);
    // The consent holds only while the setup it named is the one ready (Publish withdraws it).
    if (shared_->consent && shared_->ready && Shared::ReadyOf(*shared_->ready) == shared_->consent->named) {
      manifest = shared_->ready;
      restart = shared_->consent->restart;
    }
  }
  if (!manifest || !restart || !shared_->settings.updates_folder) {
    return;
  }
  const std::string build = manifest->build.ToString();
  const std::filesystem::path setup = UpdateFolder(*shared_->settings.updates_folder).SetupFile(build);
  // Noted first: a setup that installs nothing is then seen at the next start.
  shared_->store.SetSetupStarted(build);
  SetupLaunch launch = StartVerifiedSetup(setup, manifest->setup.size, manifest->setup.sha256, *restart);
  if (!launch.failure.empty()) {
    shared_->store.ClearSetupStarted();
    LogUpdateSetupNotStarted(build, launch.failure);
    return;
  }
  // So that a start while the setup still waits for this program to go leaves the outcome to it.
  shared_->store.SetStartedSetupProcess(launch.process);
  LogUpdateSetupStarted(build, Utf8FromUtf16(SetupArguments(*restart)).value_or(""));
  // Held until the process ends.
  held_setup_ = std::move(launch.held_file);
}

}  // namespace torquenix::update
