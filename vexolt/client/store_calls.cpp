#include "store_calls.h"

#include <flutter/method_call.h>
#include <flutter/standard_method_codec.h>
#include <openssl/evp.h>

#include <memory>
#include <utility>

namespace {

std::vector<uint8_t> Encode(const flutter::MethodCall<flutter::EncodableValue>& call) {
  return std::move(*flutter::StandardMethodCodec::GetInstance().EncodeMethodCall(call));
}

}  // namespace

std::vector<uint8_t> EncodeListCertificatesCall() {
  return Encode(flutter::MethodCall<flutter::EncodableValue>(kListCertificatesMethod, nullptr));
}

std::vector<uint8_t> EncodeSignWithCertificateCall(const std::string& thumbprint,
                                                   const std::string& algorithm,
                                                   const std::vector<uint8_t>& data) {
  using flutter::EncodableValue;
  return Encode(flutter::MethodCall<EncodableValue>(
      kSignWithCertificateMethod, std::make_unique<EncodableValue>(flutter::EncodableMap{
                                      {EncodableValue("thumbprint"), EncodableValue(thumbprint)},
                                      {EncodableValue("algorithm"), EncodableValue(algorithm)},
                                      {EncodableValue("data"), EncodableValue(data)},
                                  })));
}

std::string Base64Text(const std::vector<uint8_t>& bytes) {
  // Four characters for every three bytes or part of three, and the NUL that EVP_EncodeBlock ends with.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                     static_cast<int>(bytes.size()));
  text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return text;
}

void SignatureReply::SuccessInternal(const flutter::EncodableValue* result) {
  if (const auto* bytes = result ? std::get_if<std::vector<uint8_t>>(result) : nullptr) {
    const flutter::EncodableValue text(Base64Text(*bytes));
    JsonReply::SuccessInternal(&text);
    return;
  }
  JsonReply::SuccessInternal(result);
}
