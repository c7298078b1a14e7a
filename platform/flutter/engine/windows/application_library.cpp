#include "application_library.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::filesystem::path ExecutableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A name that fills the buffer may have been cut short: try again with room to spare.
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::optional<ApplicationLibrary> LoadApplication(const EngineProperties& properties) {
  const std::filesystem::path folder = ExecutableFolder();
  // An absolute path replaces |folder| instead of being appended to it.
  const auto resolve = [&folder](const std::wstring& path) { return (folder / path).lexically_normal(); };

  std::error_code error;
  if (!std::filesystem::is_regular_file(resolve(properties.icu_data_path), error) ||
      !std::filesystem::is_directory(resolve(properties.assets_path), error)) {
    return std::nullopt;
  }

  ApplicationLibrary application;
  application.module.reset(LoadLibraryW(resolve(properties.aot_library_path).c_str()));
  if (!application.module) return std::nullopt;
  // The detour through void(*)() is how C++ compilers accept casting one function pointer type to another.
  application.entry = reinterpret_cast<FlutterStandinAppEntry>(
      reinterpret_cast<void (*)()>(GetProcAddress(application.module.get(), FLUTTER_STANDIN_APP_ENTRY)));
  if (application.entry == nullptr) return std::nullopt;
  return application;
}
