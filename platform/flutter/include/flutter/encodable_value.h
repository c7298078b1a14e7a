#ifndef FLUTTER_ENCODABLE_VALUE_H_
#define FLUTTER_ENCODABLE_VALUE_H_

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace flutter {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

// The values the standard codec carries. Alternatives in this order; two values compare by
// alternative first and then by content, which is what orders an EncodableMap.
using EncodableVariant = std::variant<std::monostate,
                                      bool,
                                      int32_t,
                                      int64_t,
                                      double,
                                      std::string,
                                      std::vector<uint8_t>,
                                      std::vector<int32_t>,
                                      std::vector<int64_t>,
                                      std::vector<double>,
                                      EncodableList,
                                      EncodableMap,
                                      std::vector<float>>;

class EncodableValue : public EncodableVariant {
 public:
  using EncodableVariant::EncodableVariant;
  using EncodableVariant::operator=;

  EncodableValue() = default;
  // Text literals are strings, not bools.
  explicit EncodableValue(const char* text) : EncodableVariant(std::string(text)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }

  // Declared as <=> rather than <: with a < of its own, g++ 12 in C++20 loops deciding whether
  // the variant's <=> applies (which needs the lists' <=>, which needs this type's) and fails.
  friend std::partial_ordering operator<=>(const EncodableValue& lhs, const EncodableValue& rhs) {
    return static_cast<const EncodableVariant&>(lhs) <=> static_cast<const EncodableVariant&>(rhs);
  }
  friend bool operator==(const EncodableValue& lhs, const EncodableValue& rhs) {
    return static_cast<const EncodableVariant&>(lhs) == static_cast<const EncodableVariant&>(rhs);
  }
};

}  // namespace flutter

#endif  // FLUTTER_ENCODABLE_VALUE_H_
