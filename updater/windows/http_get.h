#ifndef UPDATER_WINDOWS_HTTP_GET_H_
#define UPDATER_WINDOWS_HTTP_GET_H_

#include <base_win/win32_owners.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace torquenix::update {

// One bounded GET through WinHTTP, for the updater's thread.
//
// Proxy: the system's settings: WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY (Windows 8.1 and later: the
// proxy the system detects or is configured with), else the user's Internet settings (a fixed proxy,
// or none). Wine's WinHTTP takes the automatic type for a direct connection and ignores a proxy set on
// a session, so none of this can be tested here: the tests run against a server on 127.0.0.1, direct.
//
// Certificates are checked as WinHTTP does by default (nothing is switched off). WinHTTP follows no
// redirect by itself: a redirect is followed here, at most kMaxRedirects, only to an address that
// UrlAllowed accepts and never from https to anything but https.

struct HttpLimits {
  // The resource's size at most: a body that would take it past this (counting from the range's start
  // for a 206, from 0 for a 200) ends the request, kTooLarge.
  std::uint64_t max_total_bytes = 0;
  // The whole request, redirects included, ends by then: kDeadline, whatever the server does (a
  // connection never answered, header lines that never end, a body that trickles).
  std::chrono::milliseconds deadline{20000};
  DWORD connect_timeout_ms = 15000;
  DWORD receive_timeout_ms = 30000;
};

enum class HttpOutcome {
  kComplete,          // the whole body arrived (status 200, or 206 for a range)
  kStatus,            // the server answered another status
  kTooLarge,          // more bytes than allowed came, or were announced
  kNetwork,           // connecting, sending or receiving failed (error holds the code)
  kDeadline,          // the overall deadline passed
  kStopped,           // Cancel was called
  kRefusedAddress,    // the address, or a redirect's, is not allowed
  kTooManyRedirects,
  kBadRedirect,       // a redirect's Location cut short, too long, or not an address
  kRefusedBySink,     // the caller's sink refused the bytes
};

struct HttpResult {
  HttpOutcome outcome = HttpOutcome::kNetwork;
  DWORD status = 0;
  DWORD error = 0;
  // The Retry-After header of the last answer, as sent (ParseRetryAfter reads it).
  std::optional<std::string> retry_after;
  // Body bytes given to the sink.
  std::uint64_t received = 0;
};

// The outcome in a few words for the log ("status 404", "more bytes than announced", ...).
std::string HttpResultText(const HttpResult& result);

// An https address, or plain http to the machine itself (127.0.0.1, localhost, [::1]), as
// IsAllowedUpdateUrl decides: the only addresses the updater fetches from.
bool UrlAllowed(const std::wstring& url);

// |url| for the log, as UrlForLog gives it (no query or fragment); an address that is not allowed only
// as such.
std::string UpdateLogUrl(const std::wstring& url);

class HttpClient {
 public:
  // |user_agent| is sent with every request. WinHTTP is opened at the first Get, on the thread that
  // makes it (the program's start does not wait for it).
  explicit HttpClient(const std::wstring& user_agent);
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GETs |url|, asking for the bytes from |range_start| on when it is not 0. Once the answer's
  // headers are in, |begin| learns where the body starts: |range_start| for a 206 whose Content-Range
  // starts there, 0 for a 200 (the server sent the whole file); false from it stops. Then |sink| gets
  // the body as it arrives; false from it stops (kRefusedBySink).
  HttpResult Get(const std::wstring& url, std::uint64_t range_start, const HttpLimits& limits,
                 const std::function<bool(std::uint64_t body_start)>& begin,
                 const std::function<bool(std::span<const std::uint8_t>)>& sink);

  // From another thread: the running Get and every later one end with kStopped, the running one at
  // once (its wait for the server ends, and its request handle is closed under the call).
  void Cancel();

 private:
  HttpResult GetOnce(const std::wstring& url, std::uint64_t range_start, const HttpLimits& limits,
                     std::chrono::steady_clock::time_point deadline, std::wstring* redirect,
                     const std::function<bool(std::uint64_t)>& begin,
                     const std::function<bool(std::span<const std::uint8_t>)>& sink);
  // Registers |request| as the one Cancel closes; false when Cancel came first.
  bool Track(HINTERNET request);
  // Stops tracking it; true when Cancel closed it already (the caller must then not close it).
  bool Untrack();

  // The session with the system's proxy settings; false when WinHTTP cannot be opened.
  bool OpenSession();

  std::wstring user_agent_;
  UniqueInternetHandle session_;
  std::atomic<bool> stopped_{false};
  // Set by Cancel: ends the wait for a running call at once.
  UniqueKernelHandle cancel_event_;
  std::mutex mutex_;
  HINTERNET tracked_ = nullptr;
  bool tracked_closed_ = false;
};

}  // namespace torquenix::update

#endif  // UPDATER_WINDOWS_HTTP_GET_H_
