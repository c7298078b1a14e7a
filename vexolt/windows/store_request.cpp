#include "store_request.h"

#include <algorithm>

namespace vexolt {

namespace {

constexpr char kListArgumentsMessage[] = "listCertificates takes no arguments";
constexpr char kNotAMapMessage[] =
    "Expected a map with \"thumbprint\" (a string), \"algorithm\" (a string) and \"data\" (a byte list)";
constexpr char kBadThumbprintMessage[] = "The thumbprint must be 40 hexadecimal digits";
constexpr char kTooMuchDataMessage[] = "The data to sign must be at most 16 MiB (16777216 bytes)";
constexpr char kUnknownAlgorithmMessage[] =
    "Unsupported algorithm: expected SHA1withRSA, SHA256withRSA, SHA384withRSA or SHA512withRSA";

const flutter::EncodableValue* Entry(const flutter::EncodableMap& arguments, const char* key) {
  const auto entry = arguments.find(flutter::EncodableValue(key));
  return entry == arguments.end() ? nullptr : &entry->second;
}

int DigitValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

}  // namespace

const std::vector<SignatureAlgorithm>& SignatureAlgorithms() {
  // ALG_IDs as wincrypt.h defines them: ALG_CLASS_HASH | ALG_TYPE_ANY | ALG_SID_*.
  static const std::vector<SignatureAlgorithm> algorithms = {
      {"SHA1withRSA", 0x8004, L"SHA1", "SHA1", 20, 35},
      {"SHA256withRSA", 0x800C, L"SHA256", "SHA256", 32, 51},
      {"SHA384withRSA", 0x800D, L"SHA384", "SHA384", 48, 67},
      {"SHA512withRSA", 0x800E, L"SHA512", "SHA512", 64, 83},
  };
  return algorithms;
}

const SignatureAlgorithm* FindSignatureAlgorithm(const std::string& name) {
  const std::vector<SignatureAlgorithm>& algorithms = SignatureAlgorithms();
  const auto found = std::find_if(algorithms.begin(), algorithms.end(),
                                  [&name](const SignatureAlgorithm& algorithm) { return name == algorithm.name; });
  return found == algorithms.end() ? nullptr : &*found;
}

std::optional<StoreError> CheckListArguments(const flutter::EncodableValue* arguments) {
  if (arguments && !arguments->IsNull()) {
    return StoreError{kStoreBadArgumentsCode, kListArgumentsMessage};
  }
  return std::nullopt;
}

bool KeyCanSign(std::size_t modulus_bits, const SignatureAlgorithm& algorithm) {
  return (modulus_bits + 7) / 8 >= algorithm.digest_info_bytes + 11;
}

bool ParseThumbprint(const std::string& text, std::array<std::uint8_t, 20>& thumbprint) {
  if (text.size() != 2 * thumbprint.size()) {
    return false;
  }
  for (std::size_t index = 0; index < thumbprint.size(); ++index) {
    const int high = DigitValue(text[2 * index]);
    const int low = DigitValue(text[2 * index + 1]);
    if (high < 0 || low < 0) {
      return false;
    }
    thumbprint[index] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

std::variant<SignRequest, StoreError> ReadSignRequest(const flutter::EncodableMap* arguments) {
  if (!arguments) {
    return StoreError{kStoreBadArgumentsCode, kNotAMapMessage};
  }
  const auto* thumbprint = std::get_if<std::string>(Entry(*arguments, "thumbprint"));
  const auto* algorithm = std::get_if<std::string>(Entry(*arguments, "algorithm"));
  const auto* data = std::get_if<std::vector<std::uint8_t>>(Entry(*arguments, "data"));
  if (!thumbprint || !algorithm || !data) {
    return StoreError{kStoreBadArgumentsCode, kNotAMapMessage};
  }
  SignRequest request;
  if (!ParseThumbprint(*thumbprint, request.thumbprint)) {
    return StoreError{kStoreBadArgumentsCode, kBadThumbprintMessage};
  }
  if (data->size() > kMaxSignedDataBytes) {
    return StoreError{kStoreBadArgumentsCode, kTooMuchDataMessage};
  }
  request.algorithm = FindSignatureAlgorithm(*algorithm);
  if (!request.algorithm) {
    return StoreError{kUnsupportedAlgorithmCode, kUnknownAlgorithmMessage};
  }
  request.data = data;
  return request;
}

std::vector<std::uint8_t> BigEndianFromLittleEndian(std::vector<std::uint8_t> signature) {
  std::reverse(signature.begin(), signature.end());
  return signature;
}

}  // namespace vexolt
