#ifndef VEXOLT_WINDOWS_BOUNDED_DECODING_H_
#define VEXOLT_WINDOWS_BOUNDED_DECODING_H_

// Decoding the parts of an opened bundle within the request's limits: each part's ASN.1 elements are
// counted against the request's element budget before OpenSSL decodes it (a safe's bags with their
// attributes, a decrypted safe or key, a certificate, a key's own structure), and each pass that
// OpenSSL makes over them is charged to the request's work; every key and certificate key is checked
// against key_limits.h first, and the arithmetic its decoding does is charged too. Each function does
// what the OpenSSL function it stands for does (named beside it), and leaves the same errors on
// OpenSSL's queue when that fails.
//
// Every result is either the decoded part, a null pointer where OpenSSL failed (its error queue says
// why), or the Pkcs12Failure that refused it: kTooManyItems (too many elements, their decoding past the
// work budget, a key's attributes past kMaxKeyAttributes or kMaxKeyAttributeBytes) or kUnsupportedKey
// (past key_limits.h, a key type that no decoder of the loaded providers names, or a key whose
// arithmetic is past the work budget).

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
Decoded<BagsPtr> DecodeDataSafe(PKCS7* safe, RequestBudget& budget);

// PKCS12_unpack_p7encdata: the bags of a safe of type encrypted-data, decrypted with |password| (NUL-
// terminated; null is "no password"). The derivation and the cipher's pass are not priced here.
Decoded<BagsPtr> DecryptSafe(PKCS7* safe, const char* password, RequestBudget& budget);

// PKCS12_decrypt_skey: the key of a shrouded key bag, decrypted. The derivation and the cipher's pass
// are not priced here.
Decoded<PrivateKeyInfoPtr> DecryptKeyInfo(const X509_SIG* shrouded, const char* password, RequestBudget& budget);

// EVP_PKCS82PKEY.
Decoded<EvpPkeyPtr> DecodeKey(const PKCS8_PRIV_KEY_INFO* info, RequestBudget& budget);

// PKCS12_SAFEBAG_get1_cert, for a bag of an X.509 certificate.
Decoded<X509Ptr> DecodeCertificate(const PKCS12_SAFEBAG* bag, RequestBudget& budget);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_BOUNDED_DECODING_H_
