#ifndef FLUTTER_PLUGIN_REGISTRY_H_
#define FLUTTER_PLUGIN_REGISTRY_H_

#include <flutter_plugin_registrar.h>

#include <string>

namespace flutter {

// Something plugins register with: gives the registrar handle for a plugin's key.
class PluginRegistry {
 public:
  virtual ~PluginRegistry() = default;

  // Null when no registrar can be had.
  virtual FlutterDesktopPluginRegistrarRef LookUpRegistrar(const std::string& key) = 0;
};

}  // namespace flutter

#endif  // FLUTTER_PLUGIN_REGISTRY_H_
