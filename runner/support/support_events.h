#ifndef RUNNER_SUPPORT_SUPPORT_EVENTS_H_
#define RUNNER_SUPPORT_SUPPORT_EVENTS_H_

#include <windows.h>

#include <cstddef>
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

// The process ends with |exit_code|.
void LogExit(int exit_code);

#endif  // RUNNER_SUPPORT_SUPPORT_EVENTS_H_
