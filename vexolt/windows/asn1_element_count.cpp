#include "asn1_element_count.h"

#include <openssl/asn1.h>
#include <openssl/err.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "key_work.h"

namespace vexolt {
namespace {

constexpr std::size_t kMaxNesting = 64;

struct Header {
  bool read = false;
  bool constructed = false;
  bool indefinite = false;
  const unsigned char* content = nullptr;
  long length = 0;
};

// The header at |at| of an element that must end by |bound|; not read when it is damaged or its
// content would pass |bound|.
Header ReadHeader(const unsigned char* at, const unsigned char* bound) {
  const unsigned char* content = at;
  long length = 0;
  int tag = 0;
  int tag_class = 0;
  const int flags = ASN1_get_object(&content, &length, &tag, &tag_class, static_cast<long>(bound - at));
  if (flags & 0x80) {
    return Header{};
  }
  return Header{true, (flags & V_ASN1_CONSTRUCTED) != 0, (flags & 1) != 0, content, length};
}

bool EndOfContents(const unsigned char* at, const unsigned char* bound) {
  return bound - at >= 2 && at[0] == 0 && at[1] == 0;
}

// Where an element of indefinite length whose content starts at |at| ends, found as OpenSSL finds it
// (elements of definite length inside are passed over whole); null when it does not end by |bound|.
const unsigned char* IndefiniteEnd(const unsigned char* at, const unsigned char* bound) {
  std::size_t open = 1;
  while (at < bound) {
    if (EndOfContents(at, bound)) {
      at += 2;
      if (--open == 0) {
        return at;
      }
      continue;
    }
    const Header header = ReadHeader(at, bound);
    if (!header.read) {
      return nullptr;
    }
    if (header.indefinite) {
      ++open;
      at = header.content;
    } else {
      at = header.content + header.length;
    }
  }
  return nullptr;
}

// An element whose content is being counted.
struct Container {
  // Definite length: where its content ends. Indefinite: where its parent's content ends.
  const unsigned char* end;
  bool indefinite;
};

}  // namespace

std::int64_t CountAsn1Elements(const unsigned char* der, long length, std::int64_t stop_after) {
  if (!der || length <= 0) {
    return 0;
  }
  // The header reader reports damage on the error queue; damage is not an error here.
  ERR_set_mark();
  const unsigned char* const limit = der + length;
  std::vector<Container> open;
  const auto bound = [&open, limit] { return open.empty() ? limit : open.back().end; };
  const unsigned char* at = der;
  std::int64_t count = 0;
  bool started = false;
  while (count <= stop_after) {
    if (!open.empty()) {
      const Container& inner = open.back();
      if (!inner.indefinite && at == inner.end) {
        open.pop_back();
        continue;
      }
      if (inner.indefinite && EndOfContents(at, inner.end)) {
        at += 2;
        open.pop_back();
        continue;
      }
    } else if (started) {
      break;  // the first element is complete
    }
    started = true;

    Header header = ReadHeader(at, bound());
    const unsigned char* skip_to = nullptr;
    if (header.read) {
      ++count;
      if (!header.constructed) {
        at = header.content + header.length;
        continue;
      }
      if (open.size() < kMaxNesting) {
        open.push_back(header.indefinite ? Container{bound(), true}
                                         : Container{header.content + header.length, false});
        at = header.content;
        continue;
      }
      // Too deep to follow: the rest counts as this element.
      skip_to = header.indefinite ? IndefiniteEnd(header.content, bound()) : header.content + header.length;
      if (skip_to) {
        at = skip_to;
        continue;
      }
    }
    // Damage: the innermost element of definite length around it is passed over with all it holds.
    const auto definite = std::find_if(open.rbegin(), open.rend(), [](const Container& c) { return !c.indefinite; });
    if (definite == open.rend()) {
      break;  // nothing past the damage can be found
    }
    at = definite->end;
    open.erase(std::prev(definite.base()), open.end());
  }
  ERR_pop_to_mark();
  return count;
}

bool ChargeAsn1Elements(ElementBudget& budget, const unsigned char* der, long length) {
  return budget.Charge(CountAsn1Elements(der, length, budget.remaining()));
}

bool ChargeDecoding(RequestBudget& budget, const unsigned char* der, long length, int passes) {
  const std::int64_t elements = CountAsn1Elements(der, length, budget.elements.remaining());
  if (elements > budget.elements.remaining() || !budget.work.ChargeThousandths(DecodingWork(elements, passes))) {
    return false;
  }
  return budget.elements.Charge(elements);
}

}  // namespace vexolt
