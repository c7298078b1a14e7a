#ifndef VEXOLT_WINDOWS_BOUNDED_DECODING_H_
#define VEXOLT_WINDOWS_BOUNDED_DECODING_H_

// Decoding the parts of an opened bundle within the request's limits: each part's ASN.1 elements are
// counted against its ElementBudget before OpenSSL decodes it (a safe's bags with their attributes, a
// decrypted safe or key, a certificate, a key's own structure), and every key and certificate key is
// checked against key_limits.h first. Each function does what the OpenSSL function it stands for does
// (named beside it), and leaves the same errors on OpenSSL's queue when that fails.
//
// Every result is either the decoded part, a null pointer where OpenSSL failed (its error queue says
// why), or the Pkcs12Failure that refused it: kTooManyItems or kUnsupportedKey.

#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <variant>

#include "bounded_pkcs12.h"
#include "openssl_owners.h"
#include "pkcs12_limits.h"

namespace vexolt {

template <typename Part>
using Decoded = std::variant<Part, Pkcs12Failure>;

// PKCS12_unpack_p7data: the bags of a safe of type data.
Decoded<BagsPtr> DecodeDataSafe(PKCS7* safe, ElementBudget& elements);

// PKCS12_unpack_p7encdata: the bags of a safe of type encrypted-data, decrypted with |password| (NUL-
// terminated; null is "no password"). The derivation is not priced here.
Decoded<BagsPtr> DecryptSafe(PKCS7* safe, const char* password, ElementBudget& elements);

// PKCS12_decrypt_skey: the key of a shrouded key bag, decrypted. The derivation is not priced here.
Decoded<PrivateKeyInfoPtr> DecryptKeyInfo(const X509_SIG* shrouded, const char* password, ElementBudget& elements);

// EVP_PKCS82PKEY.
Decoded<EvpPkeyPtr> DecodeKey(const PKCS8_PRIV_KEY_INFO* info, ElementBudget& elements);

// PKCS12_SAFEBAG_get1_cert, for a bag of an X.509 certificate.
Decoded<X509Ptr> DecodeCertificate(const PKCS12_SAFEBAG* bag, ElementBudget& elements);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_BOUNDED_DECODING_H_
