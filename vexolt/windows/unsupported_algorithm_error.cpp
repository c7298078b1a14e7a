#include "unsupported_algorithm_error.h"

#include <openssl/asn1err.h>
#include <openssl/err.h>
#include <openssl/evperr.h>
#include <openssl/pkcs12err.h>
#include <openssl/x509err.h>

namespace vexolt {
namespace {

// Reasons that name a missing algorithm. Left out on purpose: reasons about parameters (key length,
// salt type, rounds), about encodings (unknown tag or format), and the decoders' "unsupported", which
// only says that no decoder could read the data, as with a damaged key.
bool NamesUnsupportedAlgorithm(unsigned long error) {
  const int reason = ERR_GET_REASON(error);
  switch (ERR_GET_LIB(error)) {
    case ERR_LIB_EVP:
      switch (reason) {
        case ERR_R_UNSUPPORTED:  // no provider implements a fetched algorithm
        case EVP_R_UNKNOWN_CIPHER:
        case EVP_R_UNKNOWN_DIGEST:
        case EVP_R_UNKNOWN_KEY_TYPE:
        case EVP_R_UNKNOWN_PBE_ALGORITHM:
        case EVP_R_UNSUPPORTED_ALGORITHM:
        case EVP_R_UNSUPPORTED_CIPHER:
        case EVP_R_UNSUPPORTED_KEY_DERIVATION_FUNCTION:
        case EVP_R_UNSUPPORTED_KEY_TYPE:
        case EVP_R_UNSUPPORTED_PRF:
        case EVP_R_UNSUPPORTED_PRIVATE_KEY_ALGORITHM:
          return true;
        default:
          return false;
      }
    case ERR_LIB_PKCS12:
      return reason == ERR_R_UNSUPPORTED || reason == PKCS12_R_UNKNOWN_DIGEST_ALGORITHM ||
             reason == PKCS12_R_UNSUPPORTED_PKCS12_MODE;
    case ERR_LIB_ASN1:
      return reason == ASN1_R_UNKNOWN_DIGEST || reason == ASN1_R_UNKNOWN_MESSAGE_DIGEST_ALGORITHM ||
             reason == ASN1_R_UNKNOWN_PUBLIC_KEY_TYPE || reason == ASN1_R_UNSUPPORTED_CIPHER ||
             reason == ASN1_R_UNSUPPORTED_PUBLIC_KEY_TYPE;
    case ERR_LIB_X509:
      return reason == X509_R_UNSUPPORTED_ALGORITHM || reason == X509_R_UNKNOWN_KEY_TYPE;
    default:
      return false;
  }
}

}  // namespace

bool TakeUnsupportedAlgorithmError() {
  bool unsupported = false;
  while (const unsigned long error = ERR_get_error()) {
    unsupported = unsupported || NamesUnsupportedAlgorithm(error);
  }
  return unsupported;
}

}  // namespace vexolt
