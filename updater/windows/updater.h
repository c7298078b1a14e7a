#ifndef UPDATER_WINDOWS_UPDATER_H_
#define UPDATER_WINDOWS_UPDATER_H_

#include <base_win/win32_owners.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/file_version.h"
#include "core/trusted_key.h"
#include "core/update_status.h"

namespace torquenix::update {

// A verified setup waiting to be installed at close, as the close question names it: a yes is a yes
// to this setup, not to whatever is ready when the program exits.
struct ReadyUpdate {
  std::string version;  // "19.1.2"
  std::string build;    // "19.1.2.410"
  std::string sha256;   // the feed's, of the setup
  bool operator==(const ReadyUpdate&) const = default;
};

struct UpdaterSettings {
  // The build of the running program.
  FileVersion running;
  // The feed's address built in; the policy's FeedUrl takes its place.
  std::wstring feed_url;
  std::vector<TrustedKey> keys;
  // %LOCALAPPDATA%\TORQUENIX\updates; none when there is no such folder (nothing is downloaded).
  std::optional<std::filesystem::path> updates_folder;
  std::wstring user_agent;
};

// How long closing the program waits for the updater's thread, at most.
inline constexpr std::uint32_t kUpdaterStopWaitMs = 1000;

// The updater of a running program: checks the feed on a thread of its own on the schedule (and when
// asked), downloads an offered setup into the updates folder, and starts it once the program's window
// is gone when the user agreed to it. Every step is a line of the support log.
//
// Called from the window's thread; the listener is called on the updater's thread.
class Updater {
 public:
  explicit Updater(UpdaterSettings settings);
  // Stops the thread as FinishAtExit does, if it has not been done.
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // After the first frame: reads the administrator's policy, sees how a setup started at the last
  // exit ended (a failure, or an end without a word, is a failed attempt; one still waiting for this
  // program is looked at again at a later start), and starts the thread (none when updates are turned
  // off). Once.
  void Start();

  // Called on the updater's thread after each change of Status().
  void SetListener(std::function<void()> listener);

  UpdateStatus Status() const;
  // The verified setup waiting to be installed at close; none otherwise.
  std::optional<ReadyUpdate> Ready() const;

  // A check at once (before Start: as soon as the thread runs), unless one is running; the schedule
  // goes on. Nothing when turned off.
  void CheckNow();

  // The user agreed to install |named| at close (|restart|: and to start the program again). Nothing
  // when another setup is ready by now; the consent goes when the ready setup changes.
  void InstallAtExit(const ReadyUpdate& named, bool restart);

  // Once the window is gone: stops the thread (waiting at most kUpdaterStopWaitMs; a thread still
  // busy then is left to end with the process, its part file resumable), then starts the setup that
  // InstallAtExit named, if it is still the one ready.
  void FinishAtExit();

 private:
  struct Shared;
  void CountEarlierSetup();
  void Stop();

  std::shared_ptr<Shared> shared_;
  // The started setup, open without write or delete sharing until the process ends.
  UniqueFileHandle held_setup_;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace torquenix::update

#endif  // UPDATER_WINDOWS_UPDATER_H_
