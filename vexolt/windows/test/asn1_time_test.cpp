// Asn1TimeToSeconds against instants computed with Python's calendar (datetime, UTC) and written here
// as numbers; where OpenSSL itself reads a time, its reading must agree with the number too.

#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "asn1_time.h"
#include "openssl_owners.h"

namespace {

using Asn1StringPtr = std::unique_ptr<ASN1_STRING, vexolt::OpenSslDeleter<ASN1_STRING_free>>;

// An ASN.1 string of |type| holding |text| as it is, unchecked, as a certificate can carry it.
Asn1StringPtr MakeTime(int type, const std::string& text) {
  Asn1StringPtr time(ASN1_STRING_type_new(type));
  if (!time || ASN1_STRING_set(time.get(), text.data(), static_cast<int>(text.size())) != 1) {
    return nullptr;
  }
  return time;
}

// OpenSSL's own reading of the time as seconds since the epoch; none where it refuses the text.
std::optional<std::int64_t> OpenSslSeconds(const ASN1_TIME* time) {
  const Asn1StringPtr epoch(ASN1_TIME_set(nullptr, 0));
  int days = 0;
  int seconds = 0;
  if (!epoch || ASN1_TIME_diff(&days, &seconds, epoch.get(), time) != 1) {
    return std::nullopt;
  }
  return std::int64_t{days} * 86400 + seconds;
}

// Sets the C runtime's TZ variable for the lifetime of the object; the previous value comes back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* previous = std::getenv("TZ")) {
      previous_ = previous;
    }
    Set(zone);
  }
  ~ScopedTimeZone() { Set(previous_ ? previous_->c_str() : nullptr); }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  static void Set(const char* zone) {
#if defined(_WIN32)
    _putenv_s("TZ", zone ? zone : "");
    _tzset();
#else
    if (zone) {
      setenv("TZ", zone, 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
#endif
  }

  std::optional<std::string> previous_;
};

constexpr int kUtc = V_ASN1_UTCTIME;
constexpr int kGeneralized = V_ASN1_GENERALIZEDTIME;

struct TimeCase {
  const char* name;
  int type;
  const char* text;
  std::optional<std::int64_t> seconds;
};

const TimeCase kTimeCases[] = {
    // UTCTime years: the RFC 5280 pivot at 50.
    {"UTCTime 49 is 2049", kUtc, "491231235959Z", 2524607999},
    {"UTCTime 50 is 1950", kUtc, "500101000000Z", -631152000},
    {"UTCTime 60 is 1960", kUtc, "600101000000Z", -315619200},
    {"UTCTime 69 is 1969", kUtc, "691231235959Z", -1},
    {"UTCTime 70 is 1970", kUtc, "700101000000Z", 0},
    {"UTCTime 99 is 1999", kUtc, "991231235959Z", 946684799},
    {"UTCTime 00 is 2000, a leap year", kUtc, "000229120000Z", 951825600},
    {"UTCTime without seconds", kUtc, "3001010000Z", 1893456000},
    {"UTCTime without seconds, with an offset", kUtc, "3001010000+0100", 1893452400},
    // GeneralizedTime years and leap days.
    {"GeneralizedTime 9999", kGeneralized, "99991231235959Z", 253402300799},
    {"GeneralizedTime 0000", kGeneralized, "00000101000000Z", -62167219200},
    {"GeneralizedTime 1900", kGeneralized, "19000101000000Z", -2208988800},
    {"GeneralizedTime 1969, the last second before the epoch", kGeneralized, "19691231235959Z", -1},
    {"GeneralizedTime 2000-02-29", kGeneralized, "20000229000000Z", 951782400},
    {"GeneralizedTime 2100-02-28, no leap day in 2100", kGeneralized, "21000228235959Z", 4107542399},
    {"GeneralizedTime 2100-03-01", kGeneralized, "21000301000000Z", 4107542400},
    // Fractions and zone offsets.
    {"fractional seconds", kGeneralized, "20300101000000.5Z", 1893456000},
    {"fractional seconds with an offset", kGeneralized, "20300101000000.123+0100", 1893452400},
    {"offset east", kGeneralized, "20300101000000+0300", 1893445200},
    {"offset west", kGeneralized, "20300101000000-0130", 1893461400},
    {"offset +0000", kGeneralized, "20300101000000+0000", 1893456000},
    {"offset -0000", kGeneralized, "20300101000000-0000", 1893456000},
    {"offset without minutes is ignored", kGeneralized, "20300101000000+03", 1893456000},
    {"offset with a letter is ignored", kGeneralized, "20300101000000+03a0", 1893456000},
    {"no zone at all", kGeneralized, "20300101000000", 1893456000},
    // Fields out of range carry over.
    {"second 60", kGeneralized, "20301231235960Z", 1924992000},
    {"second 99", kGeneralized, "20300101000099Z", 1893456099},
    {"minute 60", kGeneralized, "20300101006000Z", 1893459600},
    {"hour 24", kGeneralized, "20300101240000Z", 1893542400},
    {"day 00", kGeneralized, "20300100000000Z", 1893369600},
    {"day 32", kGeneralized, "20300132000000Z", 1896134400},
    {"day 29 of February 2100", kGeneralized, "21000229000000Z", 4107542400},
    {"month 00", kGeneralized, "20300001000000Z", 1890777600},
    {"month 13", kGeneralized, "20301301000000Z", 1924992000},
    {"month 99", kGeneralized, "20309901000000Z", 2151014400},
    // Not readable as a time.
    {"letters in the month", kGeneralized, "2030AB01000000Z", std::nullopt},
    {"letter in the hour", kGeneralized, "203001010A00Z", std::nullopt},
    {"half-written seconds", kGeneralized, "2030010100005Z", std::nullopt},
    {"no seconds and no zone", kGeneralized, "203001010000", std::nullopt},
    {"UTCTime without minutes", kUtc, "30010100Z", std::nullopt},
    {"one digit short", kGeneralized, "20300101000", std::nullopt},
    {"empty", kGeneralized, "", std::nullopt},
};

// Every case of the table, in whatever time zone the process has.
void ExpectEveryTimeCase() {
  for (const TimeCase& test_case : kTimeCases) {
    SCOPED_TRACE(test_case.name);
    const Asn1StringPtr time = MakeTime(test_case.type, test_case.text);
    ASSERT_TRUE(time);
    EXPECT_EQ(vexolt::Asn1TimeToSeconds(time.get()), test_case.seconds);
  }
}

TEST(Asn1TimeToSecondsTest, GivesTheInstantTheTimeNames) {
  ExpectEveryTimeCase();
}

// A check of the table itself: OpenSSL reads only some of these times, and where it does it must
// agree with Python.
TEST(Asn1TimeToSecondsTest, TableAgreesWithOpenSslWhereOpenSslReadsTheTime) {
  int read_by_openssl = 0;
  for (const TimeCase& test_case : kTimeCases) {
    SCOPED_TRACE(test_case.name);
    const Asn1StringPtr time = MakeTime(test_case.type, test_case.text);
    ASSERT_TRUE(time);
    if (const std::optional<std::int64_t> seconds = OpenSslSeconds(time.get())) {
      EXPECT_EQ(seconds, test_case.seconds);
      ++read_by_openssl;
    }
  }
  EXPECT_GE(read_by_openssl, 10);
}

// The machine's zone has no say: São Paulo (three hours west, by name and in POSIX form; the Windows C
// runtime understands only the second) gives the same instants as UTC.
TEST(Asn1TimeToSecondsTest, IsTheSameInEveryMachineTimeZone) {
  for (const char* zone : {"UTC", "America/Sao_Paulo", "<-03>3"}) {
    SCOPED_TRACE(zone);
    const ScopedTimeZone scoped_zone(zone);
    ExpectEveryTimeCase();
  }
}

TEST(Asn1TimeToSecondsTest, AStringThatIsNoTimeIsNotRead) {
  for (const int type : {V_ASN1_OCTET_STRING, V_ASN1_UTF8STRING, V_ASN1_IA5STRING}) {
    SCOPED_TRACE(type);
    const Asn1StringPtr time = MakeTime(type, "20300101000000Z");
    ASSERT_TRUE(time);
    EXPECT_EQ(vexolt::Asn1TimeToSeconds(time.get()), std::nullopt);
  }
}

}  // namespace
