#include "pkcs12_limits.h"

namespace vexolt {

bool IterationBudget::Charge(std::int64_t iterations) {
  const std::int64_t cost = iterations < 1 ? 1 : iterations;
  if (cost > kMaxIterationsPerDerivation || cost > kMaxIterationsPerRequest - spent_) {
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
