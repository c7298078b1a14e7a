#ifndef VEXOLT_WINDOWS_KEY_WORK_H_
#define VEXOLT_WINDOWS_KEY_WORK_H_

// What decoding a part of a bundle computes, priced before OpenSSL decodes it, in thousandths of the
// unit of pkcs12_limits.h (weights of work_weights.h). The counts below follow what OpenSSL does:
// - a DSA or Diffie-Hellman private key has its public value g^x mod p computed: a constant-time
//   exponentiation, one step per bit of x (rounded up to whole 64-bit words) modulo p;
// - an elliptic-curve private key without its public key has it computed: a scalar multiplication,
//   priced as 16 exponentiation steps per bit of the field (a ladder step is about a dozen field
//   multiplications); X25519, X448, Ed25519 and Ed448 keys always have it computed;
// - a compressed point (in a certificate or beside a private key) needs a square root modulo p:
//   Tonelli-Shanks with p - 1 = 2^e × odd costs two exponentiations and then up to e(e+1)/2 squarings
//   and e multiplications, priced as 3 × bits + e(e+1) + 6e + 64 steps (the squarings there are
//   dearer than an exponentiation's, so they count twice); on a binary field, 2 × m steps;
// - any other point is checked against its curve: 16 steps;
// - RSA: the product of the primes of a multi-prime key, one step per prime;
// - every element is decoded (or encoded) once per pass of OpenSSL over it.

#include <cstdint>
#include <optional>

namespace vexolt {

// |steps| steps of a modular exponentiation modulo a number of |modulus_bits| bits.
std::int64_t ExponentiationWork(std::int64_t steps, int modulus_bits);

// The public value of a finite-field private key: x of |private_bits| bits modulo p of |modulus_bits|.
std::int64_t PublicValueWork(int private_bits, int modulus_bits);

// The field of a named curve: its size in bits, and for a prime field the power of two in p - 1.
struct CurveField {
  int bits = 0;
  bool binary = false;
  int two_adicity = 0;
};

// The field of the curve OpenSSL names |curve_nid|; none when it knows no such curve.
std::optional<CurveField> NamedCurveField(int curve_nid);

// Decoding the encoded point |point| (its first byte says compressed, uncompressed or hybrid) on |field|.
std::int64_t PointWork(const CurveField& field, const unsigned char* point, int length);

// Computing an elliptic-curve public key from its private key, on a field of |field_bits|.
std::int64_t ScalarMultiplicationWork(int field_bits);

// |elements| decoded |passes| times.
std::int64_t DecodingWork(std::int64_t elements, int passes);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_KEY_WORK_H_
