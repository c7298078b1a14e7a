#ifndef VEXOLT_WINDOWS_ASN1_ELEMENT_COUNT_H_
#define VEXOLT_WINDOWS_ASN1_ELEMENT_COUNT_H_

// How many ASN.1 elements an encoding holds, counted from the headers alone (with OpenSSL's own header
// reader), before OpenSSL decodes it: the memory its decoder takes grows with that count.

#include <cstdint>

#include "pkcs12_limits.h"

namespace vexolt {

// The elements of the first element in |der| (itself, and every element inside it at any depth; the
// end-of-contents marks of indefinite lengths do not count). BER as OpenSSL reads it: indefinite
// lengths and constructed strings are followed. Counting stops once it passes |stop_after|, so the
// result is at most |stop_after| + 1.
//
// The count is never below what OpenSSL's decoder can allocate for the same bytes, however they are
// damaged: content that does not parse inside an element of definite length is passed over as that
// one element (OpenSSL's decoder either refuses it or keeps it whole, as it keeps an ANY), and counting
// goes on after it; where nothing past the damage can be found (inside indefinite lengths only),
// OpenSSL's decoder stops there too. The count does not follow more than 64 levels of nesting: deeper
// content counts as the element that holds it (OpenSSL's templates refuse 30 levels, and an ANY is kept
// whole).
std::int64_t CountAsn1Elements(const unsigned char* der, long length, std::int64_t stop_after);

// Counts the elements of |der| against |budget|; false when they do not fit in what is left of it.
bool ChargeAsn1Elements(ElementBudget& budget, const unsigned char* der, long length);

// The same for a request: the elements against its element budget, and |passes| decoding (or encoding)
// passes over each of them against its work (key_work.h); false, with nothing charged to the elements,
// when either does not fit.
bool ChargeDecoding(RequestBudget& budget, const unsigned char* der, long length, int passes);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_ASN1_ELEMENT_COUNT_H_
