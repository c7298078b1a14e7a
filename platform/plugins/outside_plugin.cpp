// One of the outside plugin libraries the application registers. The real ones do their own work; this
// stand-in only claims its channel and answers every call as not implemented (an empty reply).
//
// Compiled once and linked into each of the libraries; each one's exported function, the only part
// that differs between them, is outside_plugin_export.cpp.
//
// On Windows the real libraries use COM (file pickers, sharing, audio) up to their destruction. When
// the environment variable STANDIN_PLUGIN_LOG names a file, the stand-in appends a line there when the
// engine destroys it, with the apartment that CoGetApartmentType reports for that thread:
//   <channel> destroyed com=<sta|mta|implicit-mta|neutral|none>
// none: COM is not initialised on the thread.

#include "outside_plugin.h"

#if defined(_WIN32)
#include <base_win/win32_owners.h>
#include <objbase.h>
#include <windows.h>

#include <string>
#endif

namespace {

// The channel of the library this copy is linked into: one library, one plugin.
const char* claimed_channel = "";

void AnswerNotImplemented(FlutterDesktopMessengerRef messenger, const FlutterDesktopMessage* message, void*) {
  FlutterDesktopMessengerSendResponse(messenger, message->response_handle, nullptr, 0);
}

#if defined(_WIN32)

const char* ApartmentOfThisThread() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  if (CoGetApartmentType(&type, &qualifier) != S_OK) {
    return "none";
  }
  switch (type) {
    case APTTYPE_STA:
    case APTTYPE_MAINSTA:
      return "sta";
    case APTTYPE_MTA:
      return qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA ? "implicit-mta" : "mta";
    case APTTYPE_NA:
      return "neutral";
    default:
      return "other";
  }
}

void RecordDestruction(FlutterDesktopPluginRegistrarRef) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"STANDIN_PLUGIN_LOG", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return;
  }
  const std::string line = std::string(claimed_channel) + " destroyed com=" + ApartmentOfThisThread() + "\n";
  const UniqueFileHandle log(CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (log) {
    DWORD written = 0;
    WriteFile(log.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
}

#endif

}  // namespace

void RegisterOutsidePlugin(FlutterDesktopPluginRegistrarRef registrar, const char* channel) {
  claimed_channel = channel;
  FlutterDesktopMessengerSetCallback(FlutterDesktopPluginRegistrarGetMessenger(registrar), channel,
                                     AnswerNotImplemented, nullptr);
#if defined(_WIN32)
  // The engine destroys its registrars, and with them the plugins, at its shutdown.
  FlutterDesktopPluginRegistrarSetDestructionHandler(registrar, RecordDestruction);
#endif
}
