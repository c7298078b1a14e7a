#ifndef VEXOLT_WINDOWS_PKCS12_DECODING_H_
#define VEXOLT_WINDOWS_PKCS12_DECODING_H_

// Decodes a PKCS#12 bundle's outer structure within the request's limits, as d2i_PKCS12 does, but
// counting first what the decoder would allocate (the outer structure, and the list of safes that
// opening it unpacks) and refusing the safes whose decoding alone does work that no bundle needs: a
// signed, signed-and-enveloped or digested safe decodes every certificate in it, keys included (the
// public-key integrity mode, which OpenSSL does not open anyway). What is inside the safes is counted
// when they are opened (bounded_pkcs12.h).

#include <cstdint>
#include <span>
#include <variant>

#include "bounded_pkcs12.h"
#include "openssl_owners.h"
#include "pkcs12_limits.h"

namespace vexolt {

// Decodes |bundle|, the bytes of the file, after charging the request's work for its bytes
// (work_weights.h). Failures: kTooLarge past kMaxBundleBytes, kNotPkcs12 when it
// does not decode as a bundle (no bytes included), kNotOpened when its list of safes does not decode
// (as PKCS12_parse would fail), and kTooManyItems, kUnsupportedProtection.
std::variant<Pkcs12Ptr, Pkcs12Failure> DecodePkcs12(std::span<const std::uint8_t> bundle, RequestBudget& budget);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_PKCS12_DECODING_H_
