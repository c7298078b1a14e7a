#ifndef FLUTTER_PLUGIN_REGISTRAR_H_WRAPPER_
#define FLUTTER_PLUGIN_REGISTRAR_H_WRAPPER_

#include <flutter_plugin_registrar.h>

#include <map>
#include <memory>
#include <set>

#include "binary_messenger.h"

namespace flutter {

// Base of every plugin object; the registrar that a plugin is added to owns it.
class Plugin {
 public:
  virtual ~Plugin() = default;
};

// Wraps one engine registrar handle: its messenger and the plugins registered with it.
class PluginRegistrar {
 public:
  explicit PluginRegistrar(FlutterDesktopPluginRegistrarRef registrar);
  virtual ~PluginRegistrar();
  PluginRegistrar(const PluginRegistrar&) = delete;
  PluginRegistrar& operator=(const PluginRegistrar&) = delete;

  BinaryMessenger* messenger() { return messenger_.get(); }

  // Takes ownership of |plugin| for as long as the registrar lives.
  void AddPlugin(std::unique_ptr<Plugin> plugin);

 protected:
  FlutterDesktopPluginRegistrarRef registrar() const { return registrar_; }

 private:
  FlutterDesktopPluginRegistrarRef registrar_;
  // Declared before the plugins so that the plugins are destroyed first: their handlers may
  // refer to the messenger until then.
  std::unique_ptr<BinaryMessenger> messenger_;
  std::set<std::unique_ptr<Plugin>> plugins_;
};

// One wrapper per engine registrar handle for the whole process (for each module that links the
// wrapper, as with any static library), deleted when the engine reports that it destroyed the registrar.
// The manager installs its own destruction handler on each handle it wraps.
class PluginRegistrarManager {
 public:
  static PluginRegistrarManager* GetInstance();

  // The wrapper for |registrar|, created on the first request.
  template <class T>
  T* GetRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
    if (PluginRegistrar* existing = Find(registrar)) return static_cast<T*>(existing);
    auto wrapper = std::make_unique<T>(registrar);
    T* wrapper_address = wrapper.get();
    Adopt(registrar, std::move(wrapper));
    return wrapper_address;
  }

 private:
  PluginRegistrarManager() = default;

  PluginRegistrar* Find(FlutterDesktopPluginRegistrarRef registrar) const;
  void Adopt(FlutterDesktopPluginRegistrarRef registrar, std::unique_ptr<PluginRegistrar> wrapper);
  static void OnRegistrarDestroyed(FlutterDesktopPluginRegistrarRef registrar);

  std::map<FlutterDesktopPluginRegistrarRef, std::unique_ptr<PluginRegistrar>> registrars_;
};

}  // namespace flutter

#endif  // FLUTTER_PLUGIN_REGISTRAR_H_WRAPPER_
