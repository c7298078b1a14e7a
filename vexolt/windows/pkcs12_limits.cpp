#include "pkcs12_limits.h"

namespace vexolt {

namespace {

constexpr std::int64_t kThousandthsPerRequest = kMaxUnitsPerRequest * 1000;

}  // namespace

bool PasswordTooLong(std::string_view password) {
  std::size_t characters = 0;
  for (const char byte : password) {
    characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    if (characters > kMaxPasswordCharacters) {
      return true;
    }
  }
  return false;
}

bool WorkBudget::Charge(std::int64_t units) {
  const std::int64_t cost = units < 1 ? 1 : units;
  if (cost > kMaxUnitsPerDerivation) {
    return false;
  }
  return ChargeThousandths(cost * 1000);
}

bool WorkBudget::ChargeThousandths(std::int64_t thousandths) {
  const std::int64_t cost = thousandths < 0 ? 0 : thousandths;
  // Comparing with what is left, not with the sum, keeps a huge cost from overflowing the
  // addition.
  if (cost > kThousandthsPerRequest - spent_thousandths_) {
    return false;
  }
  spent_thousandths_ += cost;
  return true;
}

bool ElementBudget::Charge(std::int64_t elements) {
  if (elements < 0 || elements > remaining()) {
    return false;
  }
  spent_ += elements;
  return true;
}

}  // namespace vexolt
