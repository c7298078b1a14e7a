#ifndef VEXOLT_WINDOWS_STORE_REQUEST_H_
#define VEXOLT_WINDOWS_STORE_REQUEST_H_

// What a "listCertificates" or "signWithCertificate" call asks for, checked before the certificate
// store is opened: for a signature, the certificate's thumbprint, the signature algorithm and the bytes
// to sign. Portable, so that the checks are tested on every build; the store and the keys are the
// Windows build's (certificate_store_windows.cpp, certificate_signing_windows.cpp).

#include <flutter/encodable_value.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "store_reply.h"

namespace vexolt {

// The most a call may ask to be signed: the plugin hashes the bytes itself, and the Dart side holds a
// document or a fiscal message, never a file of gigabytes.
inline constexpr std::size_t kMaxSignedDataBytes = std::size_t{16} * 1024 * 1024;

// An RSA PKCS#1 v1.5 signature algorithm: its name on the channel and its hash in each of the
// system's interfaces. The CryptoAPI identifier is the ALG_ID's number (CALG_SHA_256 is 0x800C) so
// that the table needs no Windows header; the Windows build checks each against its CALG_ constant.
struct SignatureAlgorithm {
  const char* name;
  std::uint32_t crypto_api_hash;
  // The BCRYPT_*_ALGORITHM text of the hash, for NCrypt's PKCS#1 padding.
  const wchar_t* cng_hash;
  // OpenSSL's name of the hash, which the CNG path computes itself.
  const char* openssl_digest;
  std::size_t digest_bytes;
  // The DER DigestInfo that PKCS#1 v1.5 signs (RFC 8017, 9.2, note 1): the digest and its identifier.
  std::size_t digest_info_bytes;
};

// The algorithms the channel accepts, in the order the error message lists them.
const std::vector<SignatureAlgorithm>& SignatureAlgorithms();

// Null for a name not in the table (names are compared exactly, case included).
const SignatureAlgorithm* FindSignatureAlgorithm(const std::string& name);

// Whether an RSA key with a modulus of |modulus_bits| can hold a PKCS#1 v1.5 signature with |algorithm|:
// the encoded message needs the DigestInfo and 11 bytes more (RFC 8017, 9.2, step 3). Asked before a
// provider signs, so that a key too short for the hash (a 512-bit key and SHA-512) is answered here
// rather than by each provider its own way.
bool KeyCanSign(std::size_t modulus_bits, const SignatureAlgorithm& algorithm);

struct SignRequest {
  // The SHA-1 of the certificate's encoding, as CertFindCertificateInStore's CERT_FIND_SHA1_HASH takes it.
  std::array<std::uint8_t, 20> thumbprint{};
  const SignatureAlgorithm* algorithm = nullptr;
  // The bytes to sign, owned by the call's arguments.
  const std::vector<std::uint8_t>* data = nullptr;
};

// The request in |arguments| (null when the call brought no map), or the one error it is answered
// with: BAD_ARGUMENTS for a missing or ill-typed entry, a thumbprint that is not 40 hexadecimal digits
// (either case) or data over kMaxSignedDataBytes; UNSUPPORTED_ALGORITHM for a name not in the table.
// Entries other than the three are ignored.
std::variant<SignRequest, StoreError> ReadSignRequest(const flutter::EncodableMap* arguments);

// "listCertificates" takes no arguments: none, or null. Anything else is answered BAD_ARGUMENTS.
std::optional<StoreError> CheckListArguments(const flutter::EncodableValue* arguments);

// The 20 bytes that 40 hexadecimal digits (either case) spell; false for any other text.
bool ParseThumbprint(const std::string& text, std::array<std::uint8_t, 20>& thumbprint);

// CryptSignHash gives the signature least significant byte first; every verifier, and the reply,
// take it most significant byte first (the integer as RFC 8017 writes it).
std::vector<std::uint8_t> BigEndianFromLittleEndian(std::vector<std::uint8_t> signature);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_STORE_REQUEST_H_
