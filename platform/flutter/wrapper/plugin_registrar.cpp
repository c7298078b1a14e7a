/*
 * Gives plugins a C++ registrar over the engine's C one and ties its lifetime to it. The
 * process-wide manager owns the wrappers, keyed by engine registrar, and deletes each one when the
 * engine reports that registrar's destruction.
 */
#include <flutter/plugin_registrar.h>

#include <utility>

#include "binary_messenger_impl.h"

namespace flutter {

PluginRegistrar::PluginRegistrar(FlutterDesktopPluginRegistrarRef registrar)
    : registrar_(registrar),
      messenger_(std::make_unique<BinaryMessengerImpl>(FlutterDesktopPluginRegistrarGetMessenger(registrar))) {}

PluginRegistrar::~PluginRegistrar() = default;

void PluginRegistrar::AddPlugin(std::unique_ptr<Plugin> plugin) {
  plugins_.insert(std::move(plugin));
}

PluginRegistrarManager* PluginRegistrarManager::GetInstance() {
  static PluginRegistrarManager instance;
  return &instance;
}

PluginRegistrar* PluginRegistrarManager::Find(FlutterDesktopPluginRegistrarRef registrar) const {
  auto entry = registrars_.find(registrar);
  // The pointer is borrowed: it is valid only until the engine destroys the registrar.
  return entry == registrars_.end() ? nullptr : entry->second.get();
}

void PluginRegistrarManager::Adopt(FlutterDesktopPluginRegistrarRef registrar,
                                   std::unique_ptr<PluginRegistrar> wrapper) {
  // The entry goes in before the destruction handler is set, so the handler has a wrapper to find.
  registrars_.emplace(registrar, std::move(wrapper));
  FlutterDesktopPluginRegistrarSetDestructionHandler(registrar, OnRegistrarDestroyed);
}

void PluginRegistrarManager::OnRegistrarDestroyed(FlutterDesktopPluginRegistrarRef registrar) {
  // Taken out of the map before the wrapper dies, so that the map is whole while plugins are destroyed.
  auto going = GetInstance()->registrars_.extract(registrar);
}

}  // namespace flutter
