/*
 * Builds the message a Flutter application would send to call |method|, as bytes ready for the
 * channel: a MethodCall with a two-entry map, encoded by the standard codec.
 */
#include "certificate_call.h"

#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/standard_method_codec.h>

#include <memory>
#include <utility>

std::vector<uint8_t> EncodeCertificateCall(const std::string& method,
                                           const std::vector<uint8_t>& bundle,
                                           const std::string& password) {
  using flutter::EncodableValue;
  const flutter::MethodCall<EncodableValue> call(
      method, std::make_unique<EncodableValue>(flutter::EncodableMap{
                  {EncodableValue("certificate"), EncodableValue(bundle)},
                  {EncodableValue("password"), EncodableValue(password)},
              }));
  // The codec returns an owned vector; its contents are moved out, not copied.
  return std::move(*flutter::StandardMethodCodec::GetInstance().EncodeMethodCall(call));
}
