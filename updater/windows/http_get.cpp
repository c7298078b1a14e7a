#include "http_get.h"

#include <base_win/utf.h>
#include <core/url_policy.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "bounded_calls.h"
#include "url_crack.h"

namespace torquenix::update {

namespace {

// Counts redirects, not requests: a Get may send six requests, and a redirect in the sixth answer
// ends it with kTooManyRedirects.
constexpr int kMaxRedirects = 5;
constexpr DWORD kReadChunk = 64 * 1024;

// Other 3xx answers, such as 304, are not followed and end the request as kStatus.
bool IsRedirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A header's value is at most this long; a longer one is refused, never read in part.
constexpr DWORD kMaxHeaderBytes = 16 * 1024;
// A redirect's Location is at most this long. WinHTTP under Wine keeps the first 1,459 bytes of a
// header line, its name included, and drops the rest without a word (measured: a 20,000-character
// Location came back as its first 1,449): a longer one cannot be told from a cut one, whatever its
// length is said to be. The updater's own addresses are far shorter.
constexpr std::size_t kMaxLocationChars = 1400;

struct HeaderValue {
  std::optional<std::wstring> value;
  // The header is there, but longer than kMaxHeaderBytes or shorter when read than WinHTTP said.
  bool refused = false;
};

// The header |query| of the answer: its length is asked first, and the value read must be exactly that
// long. WinHTTP can hand back a long header cut short, and a cut address is another address.
HeaderValue Header(HINTERNET request, DWORD query) {
  HeaderValue header;
  DWORD size = 0;
  if (WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                          WINHTTP_NO_HEADER_INDEX) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
    return header;
  }
  // |size| counts the terminating null.
  if (size > kMaxHeaderBytes || size % sizeof(wchar_t) != 0) {
    header.refused = true;
    return header;
  }
  const DWORD asked = size;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    header.refused = true;
    return header;
  }
  value.resize(std::min<std::size_t>(size / sizeof(wchar_t), value.size()));
  if (size + sizeof(wchar_t) != asked || value.find(L'\0') != std::wstring::npos) {
    header.refused = true;
    return header;
  }
  header.value = std::move(value);
  return header;
}

// Digits only, with no sign or blank. The limit of 19 digits rules out overflow: the largest,
// 9999999999999999999, is still below 2^64 (about 1.8e19).
std::optional<std::uint64_t> DecimalNumber(std::wstring_view text) {
  if (text.empty() || text.size() > 19) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  return value;
}

// The Location of a redirect as an absolute address, relative ones taken from |from|; none when the
// answer has none. |*refused| when it has one that is cut short, too long or neither absolute nor
// relative to the host's root.
std::optional<std::wstring> RedirectTarget(HINTERNET request, const std::wstring& from_url, const CrackedUrl& from,
                                           bool* refused) {
  HeaderValue header = Header(request, WINHTTP_QUERY_LOCATION);
  *refused = header.refused;
  if (!header.value || header.value->empty()) {
    return std::nullopt;
  }
  std::wstring& location = *header.value;
  if (location.size() > kMaxLocationChars) {
    *refused = true;
    return std::nullopt;
  }
  if (location.find(L"://") != std::wstring::npos) {
    return location;
  }
  if (location[0] != L'/' || location.starts_with(L"//")) {
    *refused = true;
    return std::nullopt;
  }
  // The scheme and authority exactly as checked, with the new path.
  const std::wstring scheme = from.scheme == INTERNET_SCHEME_HTTPS ? L"https://" : L"http://";
  const std::wstring_view rest = std::wstring_view(from_url).substr(scheme.size());
  return scheme + std::wstring(rest.substr(0, rest.find_first_of(L"/?#"))) + location;
}

// Milliseconds left, for WinHttpSetTimeouts. Never 0, which WinHTTP takes as no timeout at all;
// the cap of one day (86,400,000) keeps the value within the int it is cast to.
DWORD Remaining(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 1 : static_cast<DWORD>(std::min<long long>(left.count(), 24ll * 3600 * 1000));
}

}  // namespace

std::string HttpResultText(const HttpResult& result) {
  switch (result.outcome) {
    case HttpOutcome::kComplete:
      return "complete";
    case HttpOutcome::kStatus:
      return "status " + std::to_string(result.status);
    case HttpOutcome::kTooLarge:
      return "more bytes than allowed";
    case HttpOutcome::kNetwork:
      return "network error " + std::to_string(result.error);
    case HttpOutcome::kDeadline:
      return "deadline passed";
    case HttpOutcome::kStopped:
      return "stopped";
    case HttpOutcome::kRefusedAddress:
      return "address not allowed (https only, http only to this machine, no https to http)";
    case HttpOutcome::kTooManyRedirects:
      return "too many redirects";
    case HttpOutcome::kBadRedirect:
      return "a redirect whose Location is cut short, too long or not an address";
    case HttpOutcome::kRefusedBySink:
      return "refused";
  }
  return "unknown";
}

bool UrlAllowed(const std::wstring& url) {
  const std::optional<std::string> text = Utf8FromUtf16(url);
  return text && IsAllowedUpdateUrl(*text) && CrackUpdateUrl(url).has_value();
}

std::string UpdateLogUrl(const std::wstring& url) {
  const std::optional<std::string> text = Utf8FromUtf16(url);
  // An address that is not allowed may hold a user name and password: only its kind is logged.
  if (!text || !IsAllowedUpdateUrl(*text)) {
    return "(an address that is not https, nor http to this machine)";
  }
  return UrlForLog(*text);
}

HttpClient::HttpClient(const std::wstring& user_agent)
    : user_agent_(user_agent), cancel_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

// Does nothing once a session exists. After a failure session_ stays empty, so the next request
// tries again.
bool HttpClient::OpenSession() {
  if (session_) {
    return true;
  }
  const std::wstring& user_agent = user_agent_;
  // Windows 8.1 and later: the system's own proxy settings, detected or configured.
  session_.reset(WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session_) {
    // Older systems: the user's Internet settings, a fixed proxy where one is set.
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
    const bool have_settings = WinHttpGetIEProxyConfigForCurrentUser(&settings);
    // The strings WinHTTP returns are the caller's to free, so all three get an owner, including
    // the script address, which is not used further.
    const UniqueGlobalMemory<wchar_t> proxy(have_settings ? settings.lpszProxy : nullptr);
    const UniqueGlobalMemory<wchar_t> bypass(have_settings ? settings.lpszProxyBypass : nullptr);
    const UniqueGlobalMemory<wchar_t> script(have_settings ? settings.lpszAutoConfigUrl : nullptr);
    if (proxy) {
      session_.reset(WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.get(),
                                 bypass ? bypass.get() : WINHTTP_NO_PROXY_BYPASS, 0));
    } else {
      session_.reset(WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
    }
  }
  if (session_) {
    // Redirects are followed by Get, under its own rules.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(session_.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof(never));
  }
  return static_cast<bool>(session_);
}

void HttpClient::Cancel() {
  stopped_ = true;
  if (cancel_event_) {
    SetEvent(cancel_event_.get());
  }
  const std::lock_guard lock(mutex_);
  if (tracked_ != nullptr && !tracked_closed_) {
    WinHttpCloseHandle(tracked_);
    tracked_closed_ = true;
  }
}

bool HttpClient::Track(HINTERNET request) {
  const std::lock_guard lock(mutex_);
  if (stopped_) {
    return false;
  }
  tracked_ = request;
  tracked_closed_ = false;
  return true;
}

// Once this returns, Cancel can no longer reach the handle, so the caller may close it without a
// race.
bool HttpClient::Untrack() {
  const std::lock_guard lock(mutex_);
  const bool closed = tracked_closed_;
  tracked_ = nullptr;
  tracked_closed_ = false;
  return closed;
}

HttpResult HttpClient::Get(const std::wstring& url, std::uint64_t range_start, const HttpLimits& limits,
                           const std::function<bool(std::uint64_t)>& begin,
                           const std::function<bool(std::span<const std::uint8_t>)>& sink) {
  const auto deadline = std::chrono::steady_clock::now() + limits.deadline;
  std::wstring current = url;
  for (int redirects = 0;; ++redirects) {
    if (!UrlAllowed(current)) {
      HttpResult refused;
      refused.outcome = HttpOutcome::kRefusedAddress;
      return refused;
    }
    std::wstring next;
    HttpResult result = GetOnce(current, range_start, limits, deadline, &next, begin, sink);
    if (next.empty()) {
      return result;
    }
    if (redirects == kMaxRedirects) {
      result.outcome = HttpOutcome::kTooManyRedirects;
      return result;
    }
    // Never from https down to http, whatever the target.
    const std::optional<CrackedUrl> from = CrackUpdateUrl(current);
    const std::optional<CrackedUrl> to = CrackUpdateUrl(next);
    if (!to || (from && from->scheme == INTERNET_SCHEME_HTTPS && to->scheme != INTERNET_SCHEME_HTTPS)) {
      result.outcome = HttpOutcome::kRefusedAddress;
      return result;
    }
    current = next;
  }
}

HttpResult HttpClient::GetOnce(const std::wstring& url, std::uint64_t range_start, const HttpLimits& limits,
                               std::chrono::steady_clock::time_point deadline, std::wstring* redirect,
                               const std::function<bool(std::uint64_t)>& begin,
                               const std::function<bool(std::span<const std::uint8_t>)>& sink) {
  HttpResult result;
  if (stopped_) {
    result.outcome = HttpOutcome::kStopped;
    return result;
  }
  if (!OpenSession()) {
    result.error = GetLastError();
    return result;
  }
  const std::optional<CrackedUrl> parts = CrackUpdateUrl(url);
  if (!parts) {
    result.outcome = HttpOutcome::kRefusedAddress;
    return result;
  }
  const UniqueInternetHandle connection(WinHttpConnect(session_.get(), parts->host.c_str(), parts->port, 0));
  if (!connection) {
    result.error = GetLastError();
    return result;
  }
  UniqueInternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", parts->path.c_str(), nullptr,
                                                  WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                  parts->scheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (!request) {
    result.error = GetLastError();
    return result;
  }
  if (!Track(request.get())) {
    result.outcome = HttpOutcome::kStopped;
    return result;
  }
  // Whatever happens below, the request is closed once, by Cancel or here; closing it is also what
  // ends a call abandoned at the deadline.
  struct Untracker {
    HttpClient* client;
    UniqueInternetHandle* request;
    ~Untracker() {
      if (client->Untrack()) {
        static_cast<void>(request->release());
      }
    }
  } untracker{this, &request};

  // Every call that waits for the server runs here, bounded by the deadline and by Cancel.
  BoundedCalls calls(kReadChunk);
  DWORD call_error = 0;
  const auto run = [&](const std::function<bool(BoundedCalls::Scratch&)>& call) -> std::optional<HttpOutcome> {
    bool succeeded = false;
    switch (calls.Run(call, deadline, cancel_event_.get(), &succeeded, &call_error)) {
      case BoundedCalls::Wait::kDone:
        return succeeded ? std::nullopt : std::optional(HttpOutcome::kNetwork);
      case BoundedCalls::Wait::kDeadline:
        return HttpOutcome::kDeadline;
      case BoundedCalls::Wait::kCancelled:
        return HttpOutcome::kStopped;
      case BoundedCalls::Wait::kNoThread:
        call_error = ERROR_NOT_ENOUGH_MEMORY;
        return HttpOutcome::kNetwork;
    }
    return HttpOutcome::kNetwork;
  };
  const auto failed = [&](HttpOutcome outcome) {
    result.outcome = stopped_ ? HttpOutcome::kStopped : outcome;
    result.error = call_error;
    if (result.outcome == HttpOutcome::kNetwork && std::chrono::steady_clock::now() >= deadline) {
      result.outcome = HttpOutcome::kDeadline;
    }
    return result;
  };

  DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof(no_redirects));
  // Where WinHTTP honours it (Windows), header lines that keep coming end the request at this size
  // instead of growing its memory until the deadline.
  DWORD max_header_bytes = 64 * 1024;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &max_header_bytes, sizeof(max_header_bytes));
  const DWORD left = Remaining(deadline);
  WinHttpSetTimeouts(request.get(), static_cast<int>(std::min(left, limits.connect_timeout_ms)),
                     static_cast<int>(std::min(left, limits.connect_timeout_ms)),
                     static_cast<int>(std::min(left, limits.receive_timeout_ms)),
                     static_cast<int>(std::min(left, limits.receive_timeout_ms)));
  std::wstring headers;
  if (range_start > 0) {
    headers = L"Range: bytes=" + std::to_wstring(range_start) + L"-\r\n";
  }
  const HINTERNET handle = request.get();
  if (const std::optional<HttpOutcome> failure = run([handle, headers](BoundedCalls::Scratch&) {
        return WinHttpSendRequest(handle, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                                  static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
               WinHttpReceiveResponse(handle, nullptr);
      })) {
    return failed(*failure);
  }
  DWORD status = 0;
  DWORD status_size = sizeof(status);
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX)) {
    call_error = GetLastError();
    return failed(HttpOutcome::kNetwork);
  }
  result.status = status;
  if (const std::optional<std::wstring> retry_after = Header(request.get(), WINHTTP_QUERY_RETRY_AFTER).value) {
    result.retry_after = Utf8FromUtf16(*retry_after);
  }
  if (IsRedirect(status)) {
    bool refused = false;
    const std::optional<std::wstring> target = RedirectTarget(request.get(), url, *parts, &refused);
    if (refused) {
      result.outcome = HttpOutcome::kBadRedirect;
      return result;
    }
    if (target) {
      *redirect = *target;
    }
    result.outcome = HttpOutcome::kStatus;
    return result;
  }

  std::uint64_t body_start = 0;
  if (status == 206 && range_start > 0) {
    const std::optional<std::wstring> range = Header(request.get(), WINHTTP_QUERY_CONTENT_RANGE).value;
    if (!range || !range->starts_with(L"bytes " + std::to_wstring(range_start) + L"-")) {
      result.outcome = HttpOutcome::kStatus;
      return result;
    }
    body_start = range_start;
  } else if (status != 200) {
    result.outcome = HttpOutcome::kStatus;
    return result;
  }
  if (body_start > limits.max_total_bytes) {
    result.outcome = HttpOutcome::kTooLarge;
    return result;
  }
  const std::uint64_t max_body_bytes = limits.max_total_bytes - body_start;
  // A length announced over the bound is refused before a byte of the body is read.
  if (const std::optional<std::wstring> length = Header(request.get(), WINHTTP_QUERY_CONTENT_LENGTH).value) {
    const std::optional<std::uint64_t> announced = DecimalNumber(*length);
    if (announced && *announced > max_body_bytes) {
      result.outcome = HttpOutcome::kTooLarge;
      return result;
    }
  }
  if (!begin(body_start)) {
    result.outcome = HttpOutcome::kRefusedBySink;
    return result;
  }

  for (;;) {
    if (stopped_) {
      result.outcome = HttpOutcome::kStopped;
      return result;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      result.outcome = HttpOutcome::kDeadline;
      return result;
    }
    // What has arrived, waiting only while nothing has: a read of a whole buffer would wait for all of
    // it, and a server that trickles would hold the thread past its deadline.
    if (const std::optional<HttpOutcome> failure = run([handle](BoundedCalls::Scratch& scratch) {
          scratch.number = 0;
          return WinHttpQueryDataAvailable(handle, &scratch.number);
        })) {
      return failed(*failure);
    }
    const DWORD available = calls.LastScratch().number;
    if (available == 0) {
      result.outcome = HttpOutcome::kComplete;
      return result;
    }
    if (const std::optional<HttpOutcome> failure = run([handle, available](BoundedCalls::Scratch& scratch) {
          const DWORD wanted = std::min<DWORD>(available, static_cast<DWORD>(scratch.buffer.size()));
          scratch.number = 0;
          return WinHttpReadData(handle, scratch.buffer.data(), wanted, &scratch.number);
        })) {
      return failed(*failure);
    }
    const DWORD read = calls.LastScratch().number;
    if (read == 0) {
      result.outcome = HttpOutcome::kComplete;
      return result;
    }
    // The bytes past the bound never reach the sink.
    if (result.received + read > max_body_bytes) {
      result.outcome = HttpOutcome::kTooLarge;
      return result;
    }
    result.received += read;
    if (!sink(std::span<const std::uint8_t>(calls.LastScratch().buffer.data(), read))) {
      result.outcome = HttpOutcome::kRefusedBySink;
      return result;
    }
  }
}

}  // namespace torquenix::update
