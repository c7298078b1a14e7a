// RegisterAppPlugins with a plugin registry of the test's own, which hands out the registrar of a new
// engine for every lookup. Each plugin library then works on an engine of its own, so the engine on
// which a channel answers tells which lookup's registrar the library was given.
#include "plugin_registration.h"

#include <flutter_engine_owner/engine_owner.h>
#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/method_result.h>
#include <flutter/plugin_registry.h>
#include <flutter/standard_method_codec.h>
#include <flutter_dart_side.h>
#include <flutter_desktop_engine.h>
#include <gtest/gtest.h>
#include <torquenix/shared_names.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin_keys.h"

namespace {

const std::vector<std::string> kTableOrder(std::begin(kPluginKeys), std::end(kPluginKeys));

// An engine that is never run: registrars and channels work without an application.
UniqueEngine NewEngine() {
  FlutterDesktopEngineProperties properties{};
  properties.assets_path = L"data\\flutter_assets";
  properties.icu_data_path = L"data\\icudtl.dat";
  properties.aot_library_path = L"data\\app.so";
  return UniqueEngine(FlutterDesktopEngineCreate(&properties));
}

class EnginePerLookupRegistry : public flutter::PluginRegistry {
 public:
  FlutterDesktopPluginRegistrarRef LookUpRegistrar(const std::string& key) override {
    keys_.push_back(key);
    engines_.push_back(NewEngine());
    return FlutterDesktopEngineGetPluginRegistrar(engines_.back().get(), key.c_str());
  }

  // The keys looked up, in order, and the engine whose registrar each lookup gave.
  const std::vector<std::string>& Keys() const { return keys_; }
  const std::vector<UniqueEngine>& Engines() const { return engines_; }

 private:
  std::vector<std::string> keys_;
  std::vector<UniqueEngine> engines_;
};

// Keeps the error code of an answer.
class ErrorCodeResult : public flutter::MethodResult<flutter::EncodableValue> {
 public:
  const std::optional<std::string>& Code() const { return code_; }

 protected:
  void SuccessInternal(const flutter::EncodableValue*) override {}
  void ErrorInternal(const std::string& error_code, const std::string&, const flutter::EncodableValue*) override {
    code_ = error_code;
  }
  void NotImplementedInternal() override {}

 private:
  std::optional<std::string> code_;
};

// The error code with which "getCertificate" without arguments is answered on the "vexolt" channel of
// |engine|; nothing when no one there gives an error answer.
std::optional<std::string> CertificateCallErrorOn(FlutterDesktopEngineRef engine) {
  const flutter::StandardMethodCodec& codec = flutter::StandardMethodCodec::GetInstance();
  const std::unique_ptr<std::vector<uint8_t>> call =
      codec.EncodeMethodCall(flutter::MethodCall<flutter::EncodableValue>(kGetCertificateMethod, nullptr));
  std::vector<uint8_t> reply;
  FlutterDesktopEngineSendFromDart(
      engine, kVexoltChannelName, call->data(), call->size(),
      [](const uint8_t* bytes, size_t size, void* user_data) {
        static_cast<std::vector<uint8_t>*>(user_data)->assign(bytes, bytes + size);
      },
      &reply);
  ErrorCodeResult result;
  if (reply.empty() || !codec.DecodeAndProcessResponseEnvelope(reply.data(), reply.size(), &result)) {
    return std::nullopt;
  }
  return result.Code();
}

TEST(RegisterAppPluginsTest, LooksUpElevenRegistrarsInTheTableOrder) {
  EnginePerLookupRegistry registry;
  RegisterAppPlugins(registry);
  EXPECT_EQ(registry.Keys(), kTableOrder);
}

TEST(RegisterAppPluginsTest, CertificatePluginGetsTheRegistrarReturnedForItsKey) {
  EnginePerLookupRegistry registry;
  RegisterAppPlugins(registry);
  ASSERT_EQ(registry.Engines().size(), kTableOrder.size());
  for (size_t lookup = 0; lookup < registry.Engines().size(); ++lookup) {
    const std::optional<std::string> error = CertificateCallErrorOn(registry.Engines()[lookup].get());
    if (registry.Keys()[lookup] == "VexoltPlugin") {
      EXPECT_EQ(error, std::optional<std::string>("BAD_ARGUMENTS"));
    } else {
      EXPECT_EQ(error, std::nullopt) << "the certificate plugin answers on the engine of " << registry.Keys()[lookup];
    }
  }
}

// A registry whose engine is not running has no registrar to give.
class EmptyRegistry : public flutter::PluginRegistry {
 public:
  FlutterDesktopPluginRegistrarRef LookUpRegistrar(const std::string& key) override {
    keys_.push_back(key);
    return nullptr;
  }

  const std::vector<std::string>& Keys() const { return keys_; }

 private:
  std::vector<std::string> keys_;
};

TEST(RegisterAppPluginsTest, PluginsWithoutARegistrarAreLeftOut) {
  EmptyRegistry registry;
  // The outside plugin libraries would use a null registrar and crash.
  RegisterAppPlugins(registry);
  EXPECT_EQ(registry.Keys(), kTableOrder);
}

}  // namespace
