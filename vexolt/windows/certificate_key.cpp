#include "certificate_key.h"

#include <openssl/asn1.h>
#include <openssl/asn1t.h>
#include <openssl/x509.h>

#include "asn1_shape.h"

namespace vexolt {
namespace {

// Shapes (asn1_shape.h) of a certificate (RFC 5280) after OpenSSL's X509, X509_CINF and
// X509_PUBKEY: everything but the subject public key kept whole. The issuer and subject are decoded
// as OpenSSL decodes them, as names: its name decoding takes encodings that a whole element (ANY)
// refuses, a name's SEQUENCE marked primitive among them, and the certificate that OpenSSL reads
// must not be refused here as undecodable.

struct SubjectKeyShape {
  X509_ALGOR* algorithm;
  ASN1_BIT_STRING* key;
};

ASN1_SEQUENCE(SubjectKeyShape) = {
    ASN1_SIMPLE(SubjectKeyShape, algorithm, X509_ALGOR),
    ASN1_SIMPLE(SubjectKeyShape, key, ASN1_BIT_STRING),
} ASN1_SEQUENCE_END(SubjectKeyShape)

struct ToBeSignedShape {
  ASN1_TYPE* version;
  ASN1_TYPE* serial_number;
  ASN1_TYPE* signature;
  X509_NAME* issuer;
  ASN1_TYPE* validity;
  X509_NAME* subject;
  SubjectKeyShape* subject_key;
  // A typed BIT STRING rather than ASN1_ANY, because implicit tagging replaces the element's own
  // tag and OpenSSL cannot decode an ANY that way.
  ASN1_BIT_STRING* issuer_unique_id;
  ASN1_BIT_STRING* subject_unique_id;
  ASN1_TYPE* extensions;
};

ASN1_SEQUENCE(ToBeSignedShape) = {
    ASN1_EXP_OPT(ToBeSignedShape, version, ASN1_ANY, 0),
    ASN1_SIMPLE(ToBeSignedShape, serial_number, ASN1_ANY),
    ASN1_SIMPLE(ToBeSignedShape, signature, ASN1_ANY),
    ASN1_SIMPLE(ToBeSignedShape, issuer, X509_NAME),
    ASN1_SIMPLE(ToBeSignedShape, validity, ASN1_ANY),
    ASN1_SIMPLE(ToBeSignedShape, subject, X509_NAME),
    ASN1_SIMPLE(ToBeSignedShape, subject_key, SubjectKeyShape),
    ASN1_IMP_OPT(ToBeSignedShape, issuer_unique_id, ASN1_BIT_STRING, 1),
    ASN1_IMP_OPT(ToBeSignedShape, subject_unique_id, ASN1_BIT_STRING, 2),
    ASN1_EXP_OPT(ToBeSignedShape, extensions, ASN1_ANY, 3),
} ASN1_SEQUENCE_END(ToBeSignedShape)

struct CertificateShape {
  ToBeSignedShape* to_be_signed;
  ASN1_TYPE* signature_algorithm;
  ASN1_TYPE* signature;
};

ASN1_SEQUENCE(CertificateShape) = {
    ASN1_SIMPLE(CertificateShape, to_be_signed, ToBeSignedShape),
    ASN1_SIMPLE(CertificateShape, signature_algorithm, ASN1_ANY),
    ASN1_SIMPLE(CertificateShape, signature, ASN1_ANY),
} ASN1_SEQUENCE_END(CertificateShape)

}  // namespace

KeyCheck CheckCertificateKey(const unsigned char* der, long length) {
  const auto certificate = DecodeShape<CertificateShape, CertificateShape_it>(der, length);
  if (!certificate) {
    // Speaks for the certificate alone: CheckPublicKey turns an undecodable key into a default
    // KeyCheck.
    return KeyCheck{KeyVerdict::kUndecodable};
  }
  // Needs no null checks, as ASN1_SIMPLE fields are mandatory in a successful decode; |key|
  // borrows from |certificate|, which must outlive the call below.
  const SubjectKeyShape* key = certificate->to_be_signed->subject_key;
  return CheckPublicKey(key->algorithm, ASN1_STRING_get0_data(key->key), ASN1_STRING_length(key->key));
}

}  // namespace vexolt
