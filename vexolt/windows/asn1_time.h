#ifndef VEXOLT_WINDOWS_ASN1_TIME_H_
#define VEXOLT_WINDOWS_ASN1_TIME_H_

#include <openssl/asn1.h>

#include <cstdint>
#include <optional>

namespace vexolt {

// Seconds from 1970-01-01T00:00:00Z to the time, negative before it; independent of the machine's
// time zone. UTCTime years 50-99 are 1950-1999 and 00-49 are 2000-2049 (RFC 5280); GeneralizedTime
// years 0000-9999. Fields out of range carry over as a calendar does (month 13 is January of the next
// year, second 60 the first second of the next minute). Fractional seconds are dropped; a +hhmm or
// -hhmm offset is applied, so the result is the instant the time names. None when the fields
// through the minutes are not all digits, or for a string that is no time.
std::optional<std::int64_t> Asn1TimeToSeconds(const ASN1_TIME* time);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_ASN1_TIME_H_
