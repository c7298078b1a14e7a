#ifndef RUNNER_PLUGIN_REGISTRATION_H_
#define RUNNER_PLUGIN_REGISTRATION_H_

#include <flutter/plugin_registry.h>

// Hands every plugin library of the application the registrar that |registry| keeps for the plugin's
// key, one library after the other in a fixed order. A plugin whose registrar cannot be had is left
// out; the lookup itself says why on standard error.
void RegisterAppPlugins(flutter::PluginRegistry& registry);

#endif  // RUNNER_PLUGIN_REGISTRATION_H_
