#ifndef VEXOLT_WINDOWS_ASN1_SHAPE_H_
#define VEXOLT_WINDOWS_ASN1_SHAPE_H_

// Shapes: ASN.1 template types of our own that mirror an OpenSSL structure with the parts we look at
// typed and the rest kept whole (ANY), so that OpenSSL's own decoder reads the encoding as leniently as
// it reads the real structure, without the work that decoding the real one does (a key, a curve). Each
// shape is declared with OpenSSL's template macros beside the code that reads it.

#include <openssl/asn1.h>
#include <openssl/asn1t.h>

#include "openssl_owners.h"

namespace vexolt {

// The shape |Item| decoded from the first element of |der|; null when it does not decode (OpenSSL's
// error queue says why).
template <typename Shape, const ASN1_ITEM* (*Item)()>
Asn1ItemPtr<Shape, Item> DecodeShape(const unsigned char* der, long length) {
  const unsigned char* cursor = der;
  return Asn1ItemPtr<Shape, Item>(reinterpret_cast<Shape*>(ASN1_item_d2i(nullptr, &cursor, length, Item())));
}

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_ASN1_SHAPE_H_
