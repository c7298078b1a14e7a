#include "pkcs12_limits.h"

namespace vexolt {

bool WorkBudget::Charge(std::int64_t units) {
  const std::int64_t cost = units < 1 ? 1 : units;
  if (cost > kMaxUnitsPerDerivation || cost > kMaxUnitsPerRequest - spent_) {
    return false;
  }
  spent_ += cost;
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
