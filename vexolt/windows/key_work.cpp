#include "key_work.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/objects.h>

#include <limits>
#include <map>
#include <mutex>

#include "openssl_owners.h"
#include "work_weights.h"

namespace vexolt {
namespace {

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

std::int64_t SaturatingProduct(std::int64_t a, std::int64_t b) {
  return a != 0 && b > kLargest / a ? kLargest : a * b;
}

std::int64_t Words(std::int64_t bits) {
  return bits <= 0 ? 1 : (bits + 63) / 64;
}

// The field of a curve built by OpenSSL from its name.
std::optional<CurveField> ReadCurveField(int curve_nid) {
  const EcGroupPtr group(EC_GROUP_new_by_curve_name(curve_nid));
  if (!group) {
    return std::nullopt;
  }
  CurveField field;
  field.bits = EC_GROUP_get_degree(group.get());
  field.binary = EC_GROUP_get_field_type(group.get()) == NID_X9_62_characteristic_two_field;
  if (!field.binary) {
    const BIGNUM* p = EC_GROUP_get0_field(group.get());
    if (!p || BN_is_zero(p)) {
      return std::nullopt;
    }
    // p is odd: the lowest set bit of p - 1 is the lowest set bit of p above bit 0.
    int bit = 1;
    while (bit < BN_num_bits(p) && !BN_is_bit_set(p, bit)) {
      ++bit;
    }
    field.two_adicity = bit;
  }
  return field;
}

}  // namespace

std::int64_t ExponentiationWork(std::int64_t steps, int modulus_bits) {
  const std::int64_t words = Words(modulus_bits);
  const std::int64_t per_step = kExponentBitPerWordSquared * words * words + kExponentBit;
  return SaturatingProduct(steps < 0 ? 0 : steps, per_step);
}

std::int64_t PublicValueWork(int private_bits, int modulus_bits) {
  return ExponentiationWork(Words(private_bits) * 64, modulus_bits);
}

std::optional<CurveField> NamedCurveField(int curve_nid) {
  // Building a curve costs more than reading its field, and a bundle may hold a thousand certificates
  // on the same curve: each field is read once per process.
  static std::mutex mutex;
  static std::map<int, std::optional<CurveField>> fields;
  const std::lock_guard<std::mutex> lock(mutex);
  const auto known = fields.find(curve_nid);
  if (known != fields.end()) {
    return known->second;
  }
  return fields.emplace(curve_nid, ReadCurveField(curve_nid)).first->second;
}

std::int64_t PointWork(const CurveField& field, const unsigned char* point, int length) {
  const bool compressed = length > 0 && (point[0] & ~1) == 0x02;
  if (!compressed) {
    return ExponentiationWork(16, field.bits);
  }
  if (field.binary) {
    return ExponentiationWork(2 * static_cast<std::int64_t>(field.bits), field.bits);
  }
  const std::int64_t e = field.two_adicity;
  return ExponentiationWork(3 * static_cast<std::int64_t>(field.bits) + e * (e + 1) + 6 * e + 64, field.bits);
}

std::int64_t ScalarMultiplicationWork(int field_bits) {
  return ExponentiationWork(16 * static_cast<std::int64_t>(field_bits), field_bits);
}

std::int64_t DecodingWork(std::int64_t elements, int passes) {
  return SaturatingProduct(SaturatingProduct(elements < 0 ? 0 : elements, passes), kElementPass);
}

}  // namespace vexolt
