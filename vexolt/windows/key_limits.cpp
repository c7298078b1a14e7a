#include "key_limits.h"

#include <openssl/asn1.h>
#include <openssl/asn1t.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <initializer_list>
#include <optional>

#include "asn1_shape.h"
#include "key_work.h"
#include "openssl_owners.h"
#include "pkcs12_limits.h"

namespace vexolt {
namespace {

// --- Shapes of the key structures (see asn1_shape.h), each after OpenSSL's own template ------------

// RSAPrivateKey (RFC 8017), as OpenSSL's RSAPrivateKey and RSA_PRIME_INFO.
struct RsaPrimeShape {
  BIGNUM* prime;
  BIGNUM* exponent;
  BIGNUM* coefficient;
};

ASN1_SEQUENCE(RsaPrimeShape) = {
    ASN1_SIMPLE(RsaPrimeShape, prime, BIGNUM),
    ASN1_SIMPLE(RsaPrimeShape, exponent, BIGNUM),
    ASN1_SIMPLE(RsaPrimeShape, coefficient, BIGNUM),
} ASN1_SEQUENCE_END(RsaPrimeShape)

struct RsaPrivateShape {
  ASN1_TYPE* version;
  BIGNUM* modulus;
  BIGNUM* public_exponent;
  BIGNUM* private_exponent;
  BIGNUM* prime1;
  BIGNUM* prime2;
  BIGNUM* exponent1;
  BIGNUM* exponent2;
  BIGNUM* coefficient;
  OPENSSL_STACK* other_primes;
};

ASN1_SEQUENCE(RsaPrivateShape) = {
    ASN1_SIMPLE(RsaPrivateShape, version, ASN1_ANY),
    ASN1_SIMPLE(RsaPrivateShape, modulus, BIGNUM),
    ASN1_SIMPLE(RsaPrivateShape, public_exponent, BIGNUM),
    ASN1_SIMPLE(RsaPrivateShape, private_exponent, BIGNUM),
    ASN1_SIMPLE(RsaPrivateShape, prime1, BIGNUM),
    ASN1_SIMPLE(RsaPrivateShape, prime2, BIGNUM),
    ASN1_SIMPLE(RsaPrivateShape, exponent1, BIGNUM),
    ASN1_SIMPLE(RsaPrivateShape, exponent2, BIGNUM),
    ASN1_SIMPLE(RsaPrivateShape, coefficient, BIGNUM),
    ASN1_SEQUENCE_OF_OPT(RsaPrivateShape, other_primes, RsaPrimeShape),
} ASN1_SEQUENCE_END(RsaPrivateShape)

// RSAPublicKey, as OpenSSL's.
struct RsaPublicShape {
  BIGNUM* modulus;
  BIGNUM* public_exponent;
};

ASN1_SEQUENCE(RsaPublicShape) = {
    ASN1_SIMPLE(RsaPublicShape, modulus, BIGNUM),
    ASN1_SIMPLE(RsaPublicShape, public_exponent, BIGNUM),
} ASN1_SEQUENCE_END(RsaPublicShape)

// Dss-Parms (RFC 3279), as OpenSSL's DSAparams.
struct DsaParametersShape {
  BIGNUM* p;
  BIGNUM* q;
  BIGNUM* g;
};

ASN1_SEQUENCE(DsaParametersShape) = {
    ASN1_SIMPLE(DsaParametersShape, p, BIGNUM),
    ASN1_SIMPLE(DsaParametersShape, q, BIGNUM),
    ASN1_SIMPLE(DsaParametersShape, g, BIGNUM),
} ASN1_SEQUENCE_END(DsaParametersShape)

// DHParameter (PKCS #3), as OpenSSL's DHparams.
struct DhParametersShape {
  BIGNUM* p;
  BIGNUM* g;
  ASN1_TYPE* private_value_length;
};

ASN1_SEQUENCE(DhParametersShape) = {
    ASN1_SIMPLE(DhParametersShape, p, BIGNUM),
    ASN1_SIMPLE(DhParametersShape, g, BIGNUM),
    ASN1_OPT(DhParametersShape, private_value_length, ASN1_ANY),
} ASN1_SEQUENCE_END(DhParametersShape)

// DomainParameters (X9.42, RFC 3279), as OpenSSL's DHxparams.
struct DhxParametersShape {
  BIGNUM* p;
  BIGNUM* g;
  BIGNUM* q;
  BIGNUM* j;
  ASN1_TYPE* validation;
};

ASN1_SEQUENCE(DhxParametersShape) = {
    ASN1_SIMPLE(DhxParametersShape, p, BIGNUM),
    ASN1_SIMPLE(DhxParametersShape, g, BIGNUM),
    ASN1_SIMPLE(DhxParametersShape, q, BIGNUM),
    ASN1_OPT(DhxParametersShape, j, BIGNUM),
    ASN1_OPT(DhxParametersShape, validation, ASN1_ANY),
} ASN1_SEQUENCE_END(DhxParametersShape)

// ECPrivateKey (RFC 5915), as OpenSSL's EC_PRIVATEKEY.
struct EcPrivateShape {
  ASN1_TYPE* version;
  ASN1_TYPE* private_key;
  ASN1_TYPE* parameters;
  ASN1_TYPE* public_key;
};

ASN1_SEQUENCE(EcPrivateShape) = {
    ASN1_SIMPLE(EcPrivateShape, version, ASN1_ANY),
    ASN1_SIMPLE(EcPrivateShape, private_key, ASN1_ANY),
    ASN1_EXP_OPT(EcPrivateShape, parameters, ASN1_ANY, 0),
    ASN1_EXP_OPT(EcPrivateShape, public_key, ASN1_ANY, 1),
} ASN1_SEQUENCE_END(EcPrivateShape)

using RsaPrivatePtr = Asn1ItemPtr<RsaPrivateShape, RsaPrivateShape_it>;
using RsaPublicPtr = Asn1ItemPtr<RsaPublicShape, RsaPublicShape_it>;
using DsaParametersPtr = Asn1ItemPtr<DsaParametersShape, DsaParametersShape_it>;
using DhParametersPtr = Asn1ItemPtr<DhParametersShape, DhParametersShape_it>;
using DhxParametersPtr = Asn1ItemPtr<DhxParametersShape, DhxParametersShape_it>;
using EcPrivatePtr = Asn1ItemPtr<EcPrivateShape, EcPrivateShape_it>;

// --- Reading ---------------------------------------------------------------------------------------

constexpr KeyVerdict Verdict(bool within_limits) {
  return within_limits ? KeyVerdict::kAllowed : KeyVerdict::kRefused;
}

// An allowed key whose decoding computes |work|, or a refusal.
KeyCheck Priced(bool within_limits, std::int64_t work) {
  return within_limits ? KeyCheck{KeyVerdict::kAllowed, work} : KeyCheck{KeyVerdict::kRefused, 0};
}

constexpr KeyCheck kUndecodable{KeyVerdict::kUndecodable, 0};

// Bits of the magnitude of an INTEGER's content (OpenSSL keeps it without a sign byte).
int IntegerBits(const ASN1_INTEGER* integer) {
  const int length = ASN1_STRING_length(integer);
  const unsigned char* data = ASN1_STRING_get0_data(integer);
  int start = 0;
  while (start < length && data[start] == 0) {
    ++start;
  }
  if (start == length) {
    return 0;
  }
  int bits = (length - start) * 8;
  for (unsigned char top = data[start]; (top & 0x80) == 0; top = static_cast<unsigned char>(top << 1)) {
    --bits;
  }
  return bits;
}

bool NoLongerThan(int bits, std::initializer_list<const BIGNUM*> numbers) {
  for (const BIGNUM* number : numbers) {
    if (number && BN_num_bits(number) > bits) {
      return false;
    }
  }
  return true;
}

// The key type OpenSSL decodes for an algorithm identifier, its old aliases included.
int KeyType(const X509_ALGOR* algorithm) {
  const int nid = OBJ_obj2nid(algorithm->algorithm);
  const int type = EVP_PKEY_type(nid);
  return type == NID_undef ? nid : type;
}

// The parameters' encoding, when they are a SEQUENCE as DSA and Diffie-Hellman need them.
const ASN1_STRING* SequenceParameters(const X509_ALGOR* algorithm) {
  int type = V_ASN1_UNDEF;
  const void* value = nullptr;
  X509_ALGOR_get0(nullptr, &type, &value, algorithm);
  return type == V_ASN1_SEQUENCE ? static_cast<const ASN1_STRING*>(value) : nullptr;
}

bool NamedCurve(const X509_ALGOR* algorithm) {
  int type = V_ASN1_UNDEF;
  X509_ALGOR_get0(nullptr, &type, nullptr, algorithm);
  return type == V_ASN1_OBJECT;
}

// The NID of the named curve in an identifier's parameters (NamedCurve() must hold).
int CurveNid(const X509_ALGOR* algorithm) {
  int type = V_ASN1_UNDEF;
  const void* value = nullptr;
  X509_ALGOR_get0(nullptr, &type, &value, algorithm);
  return type == V_ASN1_OBJECT ? OBJ_obj2nid(static_cast<const ASN1_OBJECT*>(value)) : NID_undef;
}

// A binary field of even degree (the X9.62 curves c2pnb176v1, c2pnb208w1, c2pnb272w1, c2pnb304w1 and
// c2pnb368w1): there OpenSSL solves for a compressed point's y by random trials of m squarings and
// products each, which no price bounds, and no exporter uses these curves.
bool EvenDegreeBinaryField(const CurveField& field) {
  return field.binary && field.bits % 2 == 0;
}

// Decoding |point| on the curve |curve_nid|: nothing where OpenSSL knows no such curve, as it refuses
// the key before it reads the point.
KeyCheck CheckNamedPoint(int curve_nid, const unsigned char* point, int length) {
  const std::optional<CurveField> field = NamedCurveField(curve_nid);
  if (!field) {
    return KeyCheck{};
  }
  if (EvenDegreeBinaryField(*field)) {
    return KeyCheck{KeyVerdict::kRefused};
  }
  return KeyCheck{KeyVerdict::kAllowed, PointWork(*field, point, length)};
}

// The public key computed from the private key of |key_type| (X25519, X448, Ed25519, Ed448).
std::int64_t EdwardsOrMontgomeryWork(int key_type) {
  return ScalarMultiplicationWork(key_type == EVP_PKEY_X448 || key_type == EVP_PKEY_ED448 ? 448 : 255);
}

// The finite-field parameters of a DSA or Diffie-Hellman key: the modulus p and the bound on a
// private value (q, or p where there is no q).
struct FiniteField {
  KeyVerdict verdict = KeyVerdict::kUndecodable;
  int modulus_bits = 0;
  int private_bits = 0;
};

// |others| are the parameters besides p, none of which may be longer than p.
FiniteField MakeFiniteField(const BIGNUM* p, const BIGNUM* q, std::initializer_list<const BIGNUM*> others) {
  const int modulus_bits = BN_num_bits(p);
  const bool within = modulus_bits <= kMaxFiniteFieldModulusBits && NoLongerThan(modulus_bits, others);
  return FiniteField{Verdict(within), modulus_bits, q ? BN_num_bits(q) : modulus_bits};
}

// |key_type| is EVP_PKEY_DSA, EVP_PKEY_DH or EVP_PKEY_DHX.
FiniteField ReadFiniteField(int key_type, const X509_ALGOR* algorithm) {
  const ASN1_STRING* encoded = SequenceParameters(algorithm);
  if (!encoded) {
    return FiniteField{};
  }
  const unsigned char* der = ASN1_STRING_get0_data(encoded);
  const long length = ASN1_STRING_length(encoded);
  if (key_type == EVP_PKEY_DSA) {
    const DsaParametersPtr dsa = DecodeShape<DsaParametersShape, DsaParametersShape_it>(der, length);
    return dsa ? MakeFiniteField(dsa->p, dsa->q, {dsa->q, dsa->g}) : FiniteField{};
  }
  if (key_type == EVP_PKEY_DH) {
    const DhParametersPtr dh = DecodeShape<DhParametersShape, DhParametersShape_it>(der, length);
    return dh ? MakeFiniteField(dh->p, nullptr, {dh->g}) : FiniteField{};
  }
  const DhxParametersPtr dhx = DecodeShape<DhxParametersShape, DhxParametersShape_it>(der, length);
  return dhx ? MakeFiniteField(dhx->p, dhx->q, {dhx->g, dhx->q, dhx->j}) : FiniteField{};
}

// The INTEGER that DSA and Diffie-Hellman keys hold (the private value x, or the public value y),
// decoded as OpenSSL decodes it.
Asn1IntegerPtr ReadInteger(const unsigned char* key, int length) {
  const unsigned char* cursor = key;
  return Asn1IntegerPtr(d2i_ASN1_INTEGER(nullptr, &cursor, length));
}

KeyCheck CheckRsaPrivate(const unsigned char* key, int length) {
  const RsaPrivatePtr rsa = DecodeShape<RsaPrivateShape, RsaPrivateShape_it>(key, length);
  if (!rsa) {
    return kUndecodable;
  }
  const int modulus_bits = BN_num_bits(rsa->modulus);
  if (modulus_bits > kMaxRsaModulusBits ||
      !NoLongerThan(modulus_bits, {rsa->public_exponent, rsa->private_exponent, rsa->prime1, rsa->prime2,
                                   rsa->exponent1, rsa->exponent2, rsa->coefficient})) {
    return KeyCheck{KeyVerdict::kRefused};
  }
  const int other_primes = rsa->other_primes ? OPENSSL_sk_num(rsa->other_primes) : 0;
  if (other_primes > kMaxRsaPrimes - 2) {
    return KeyCheck{KeyVerdict::kRefused};
  }
  for (int index = 0; index < other_primes; ++index) {
    const auto* prime = static_cast<const RsaPrimeShape*>(OPENSSL_sk_value(rsa->other_primes, index));
    if (!NoLongerThan(modulus_bits, {prime->prime, prime->exponent, prime->coefficient})) {
      return KeyCheck{KeyVerdict::kRefused};
    }
  }
  return KeyCheck{KeyVerdict::kAllowed, ExponentiationWork(2 + other_primes, modulus_bits)};
}

KeyCheck CheckRsaPublic(const unsigned char* key, int length) {
  const RsaPublicPtr rsa = DecodeShape<RsaPublicShape, RsaPublicShape_it>(key, length);
  if (!rsa) {
    return kUndecodable;
  }
  const int modulus_bits = BN_num_bits(rsa->modulus);
  return Priced(modulus_bits <= kMaxRsaModulusBits && NoLongerThan(modulus_bits, {rsa->public_exponent}), 0);
}

// |key| is the private value x (whose public value decoding computes), or the public value y.
KeyCheck CheckFiniteField(int key_type, const X509_ALGOR* algorithm, const unsigned char* key, int length,
                          bool is_private) {
  const FiniteField field = ReadFiniteField(key_type, algorithm);
  if (field.verdict != KeyVerdict::kAllowed) {
    return KeyCheck{field.verdict};
  }
  const Asn1IntegerPtr value = ReadInteger(key, length);
  if (!value) {
    return kUndecodable;
  }
  const int bits = IntegerBits(value.get());
  return Priced(bits <= (is_private ? field.private_bits : field.modulus_bits),
                is_private ? PublicValueWork(bits, field.modulus_bits) : 0);
}

// A DSA public key may leave its parameters to its issuer's; then only its own size is known.
KeyCheck CheckDsaPublicWithoutParameters(const X509_ALGOR* algorithm, const unsigned char* key, int length) {
  int type = V_ASN1_UNDEF;
  X509_ALGOR_get0(nullptr, &type, nullptr, algorithm);
  if (type != V_ASN1_UNDEF && type != V_ASN1_NULL) {
    return kUndecodable;
  }
  const Asn1IntegerPtr value = ReadInteger(key, length);
  return value ? Priced(IntegerBits(value.get()) <= kMaxFiniteFieldModulusBits, 0) : kUndecodable;
}

KeyCheck CheckEcPrivate(const X509_ALGOR* algorithm, const unsigned char* key, int length) {
  if (!NamedCurve(algorithm)) {
    return KeyCheck{KeyVerdict::kRefused};
  }
  const EcPrivatePtr ec = DecodeShape<EcPrivateShape, EcPrivateShape_it>(key, length);
  if (!ec) {
    return kUndecodable;
  }
  // Parameters inside the key replace the identifier's.
  if (ec->parameters && ec->parameters->type != V_ASN1_OBJECT) {
    return KeyCheck{KeyVerdict::kRefused};
  }
  const int curve_nid = ec->parameters ? OBJ_obj2nid(ec->parameters->value.object) : CurveNid(algorithm);
  const std::optional<CurveField> field = NamedCurveField(curve_nid);
  if (!field) {
    return KeyCheck{};  // OpenSSL refuses a curve it does not know before computing anything
  }
  if (EvenDegreeBinaryField(*field)) {
    return KeyCheck{KeyVerdict::kRefused};
  }
  // The public key beside the private one is decoded; without it, it is computed.
  const ASN1_TYPE* public_key = ec->public_key;
  if (public_key && public_key->type == V_ASN1_BIT_STRING) {
    const ASN1_BIT_STRING* point = public_key->value.bit_string;
    return KeyCheck{KeyVerdict::kAllowed,
                    PointWork(*field, ASN1_STRING_get0_data(point), ASN1_STRING_length(point))};
  }
  return KeyCheck{KeyVerdict::kAllowed, ScalarMultiplicationWork(field->bits)};
}

}  // namespace

KeyCheck CheckPrivateKey(const X509_ALGOR* algorithm, const unsigned char* key, int length) {
  const int type = KeyType(algorithm);
  switch (type) {
    case EVP_PKEY_RSA:
    case EVP_PKEY_RSA_PSS:
      return CheckRsaPrivate(key, length);
    case EVP_PKEY_DSA:
    case EVP_PKEY_DH:
    case EVP_PKEY_DHX:
      return CheckFiniteField(type, algorithm, key, length, true);
    case EVP_PKEY_EC:
    case EVP_PKEY_SM2:
      return CheckEcPrivate(algorithm, key, length);
    case EVP_PKEY_X25519:
    case EVP_PKEY_X448:
    case EVP_PKEY_ED25519:
    case EVP_PKEY_ED448:
      return KeyCheck{KeyVerdict::kAllowed, EdwardsOrMontgomeryWork(type)};
    default:
      return KeyCheck{};
  }
}

KeyCheck CheckPublicKey(const X509_ALGOR* algorithm, const unsigned char* key, int length) {
  const int type = KeyType(algorithm);
  KeyCheck check;
  switch (type) {
    case EVP_PKEY_RSA:
    case EVP_PKEY_RSA_PSS:
      check = CheckRsaPublic(key, length);
      break;
    case EVP_PKEY_DSA:
      check = SequenceParameters(algorithm) ? CheckFiniteField(type, algorithm, key, length, false)
                                            : CheckDsaPublicWithoutParameters(algorithm, key, length);
      break;
    case EVP_PKEY_DH:
    case EVP_PKEY_DHX:
      check = CheckFiniteField(type, algorithm, key, length, false);
      break;
    case EVP_PKEY_EC:
    case EVP_PKEY_SM2:
      check = NamedCurve(algorithm) ? CheckNamedPoint(CurveNid(algorithm), key, length) : KeyCheck{KeyVerdict::kRefused};
      break;
    default:
      break;
  }
  // A key that does not decode costs nothing: OpenSSL leaves it undecoded.
  return check.verdict == KeyVerdict::kUndecodable ? KeyCheck{} : check;
}

}  // namespace vexolt
