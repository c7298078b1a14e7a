#include "asn1_time.h"

#include <cstddef>
#include <string_view>

namespace vexolt {
namespace {

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar (|month| 1 to 12). Plain
// arithmetic over 400-year eras (146097 days each), so that no time zone and no runtime time function
// has a say, and every year from 0000 to 9999 works.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The number written by |digits| decimal digits at |position|; none when they are not all there.
std::optional<std::int64_t> DecimalField(std::string_view text, std::size_t position, std::size_t digits) {
  if (position + digits > text.size()) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (const char digit : text.substr(position, digits)) {
    if (digit < '0' || digit > '9') {
      return std::nullopt;
    }
    value = value * 10 + (digit - '0');
  }
  return value;
}

// Seconds to subtract for a "+hhmm" or "-hhmm" zone offset ending the time (after the seconds and any
// fraction); 0 for "Z", for no zone and for anything else there.
std::int64_t ZoneOffsetSeconds(std::string_view zone) {
  if (!zone.empty() && (zone.front() == '.' || zone.front() == ',')) {
    zone.remove_prefix(1);
    while (!zone.empty() && zone.front() >= '0' && zone.front() <= '9') {
      zone.remove_prefix(1);
    }
  }
  if (zone.size() != 5 || (zone.front() != '+' && zone.front() != '-')) {
    return 0;
  }
  const std::optional<std::int64_t> hours = DecimalField(zone, 1, 2);
  const std::optional<std::int64_t> minutes = DecimalField(zone, 3, 2);
  if (!hours || !minutes) {
    return 0;
  }
  const std::int64_t offset = *hours * 3600 + *minutes * 60;
  return zone.front() == '+' ? offset : -offset;
}

}  // namespace

std::optional<std::int64_t> Asn1TimeToSeconds(const ASN1_TIME* time) {
  const std::string_view text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)),
                              static_cast<std::size_t>(ASN1_STRING_length(time)));
  std::optional<std::int64_t> year;
  std::size_t position = 0;
  switch (ASN1_STRING_type(time)) {
    case V_ASN1_UTCTIME:
      year = DecimalField(text, 0, 2);
      if (year) {
        *year += *year < 50 ? 2000 : 1900;
      }
      position = 2;
      break;
    case V_ASN1_GENERALIZEDTIME:
      year = DecimalField(text, 0, 4);
      position = 4;
      break;
    default:
      return std::nullopt;
  }
  const std::optional<std::int64_t> month = DecimalField(text, position, 2);
  const std::optional<std::int64_t> day = DecimalField(text, position + 2, 2);
  const std::optional<std::int64_t> hour = DecimalField(text, position + 4, 2);
  const std::optional<std::int64_t> minute = DecimalField(text, position + 6, 2);
  std::optional<std::int64_t> second = DecimalField(text, position + 8, 2);
  std::size_t zone_position = position + 10;
  // As X.680 and OpenSSL read a time, the seconds may be left out before the zone.
  if (!second && position + 8 < text.size() &&
      std::string_view("Z+-").find(text[position + 8]) != std::string_view::npos) {
    second = 0;
    zone_position = position + 8;
  }
  if (!year || !month || !day || !hour || !minute || !second) {
    return std::nullopt;
  }
  // Month 0 to 99 becomes a year carry and a month 1 to 12.
  const std::int64_t months_from_january = *month - 1;
  const std::int64_t year_carry = months_from_january >= 0 ? months_from_january / 12 : -1;
  const std::int64_t calendar_month = months_from_january - year_carry * 12 + 1;
  const std::int64_t days = DaysFromCivil(*year + year_carry, calendar_month, 1) + *day - 1;
  return days * 86400 + *hour * 3600 + *minute * 60 + *second - ZoneOffsetSeconds(text.substr(zone_position));
}

}  // namespace vexolt
