#ifndef BASE_SUPPORT_LOG_SUPPORT_EVENTS_H_
#define BASE_SUPPORT_LOG_SUPPORT_EVENTS_H_

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

// The events of the program's life that the support log records, one line each (see support_log.h).
// Texts that users type or open (arguments, bundles, passwords, certificate texts) never go into the
// log: only counts, names of our own and codes.

// The start: |version| of the program, the Windows version, the system's DPI and the number of
// command-line arguments after the program's name.
void LogStart(std::string_view version, std::size_t argument_count);

// |count| plugin libraries were registered with the engine.
void LogPluginsRegistered(std::size_t count);

// The engine and its view exist.
void LogEngineStarted();

// The engine drew its first frame and the window is shown.
void LogFirstFrame();

// The launcher went back from |rolled_back|, which did not show its first frame in |starts| starts in
// a row, to |running|, this build.
void LogBuildRolledBack(std::string_view rolled_back, int starts, std::string_view running);

// A second start of the program handed its |argument_count| arguments to this running copy.
void LogForwardedStart(std::size_t argument_count);

// Something the program ignored or could not do, in our own words (|note|): a message from another
// process that it did not act on, a placement it could not store.
void LogNote(std::string_view note);

// The certificate plugin answered a call of |method| with |reply|: "success", "notImplemented" or the
// error code.
void LogCertificateReply(std::string_view method, std::string_view reply);

// The start failed at |step| (our own English words, such as "creating the window") with the Win32
// error |error|, whose system text follows; 0 for a step that gives no code.
void LogStartFailure(std::string_view step, DWORD error);

// The updater's steps. Texts are our own words or the feed's checked values; a URL appears only as
// UpdateLogUrl makes it (no user name, password, query or fragment).

// The administrator's policy turned updates off (DisableUpdates): once per start.
void LogUpdatesDisabled();

// A policy value that was there but not used, and why ("FeedUrl: not a REG_SZ").
void LogUpdatePolicyIgnored(std::string_view value_and_why);

// A check of the feed at |url| begins.
void LogUpdateCheck(std::string_view url);

// The check could not get the feed (|why|: the network's or the server's answer); retried later.
void LogUpdateCheckFailed(std::string_view why);

// The feed was refused at |check| (the check's name); nothing was downloaded.
void LogUpdateFeedRefused(std::string_view check);

// The feed was accepted: its sequence, the build it offers and what was made of it ("offered", "not
// newer than the running build", "given up after 3 failed attempts").
void LogUpdateFeedOffer(std::uint64_t sequence, std::string_view build, std::string_view decision);

// A step of the setup's download: "begun", "resumed at 123 bytes", "finished", "refused: ..." or
// "cut off at ...", for |build|.
void LogUpdateDownload(std::string_view build, std::string_view step);

// The downloaded setup of |build| was started (|arguments| as given to it), or could not be (|why|).
void LogUpdateSetupStarted(std::string_view build, std::string_view arguments);
void LogUpdateSetupNotStarted(std::string_view build, std::string_view why);

// What a start found of a setup started before: |build| installed, or a failed attempt (the count).
void LogUpdateSetupOutcome(std::string_view build, std::string_view outcome);

// The process ends with |exit_code|.
void LogExit(int exit_code);

#endif  // BASE_SUPPORT_LOG_SUPPORT_EVENTS_H_
