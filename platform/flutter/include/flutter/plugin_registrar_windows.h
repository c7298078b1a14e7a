#ifndef FLUTTER_PLUGIN_REGISTRAR_WINDOWS_H_
#define FLUTTER_PLUGIN_REGISTRAR_WINDOWS_H_

#include "plugin_registrar.h"

namespace flutter {

// The registrar that Windows plugins are given.
class PluginRegistrarWindows : public PluginRegistrar {
 public:
  using PluginRegistrar::PluginRegistrar;
};

}  // namespace flutter

#endif  // FLUTTER_PLUGIN_REGISTRAR_WINDOWS_H_
