#ifndef FLUTTER_PROJECT_DESCRIPTION_H_
#define FLUTTER_PROJECT_DESCRIPTION_H_

#include <string>
#include <vector>

namespace flutter {

// The Dart application to run: where its files are and what its entry point gets.
class ProjectDescription {
 public:
  // |folder| holds flutter_assets, icudtl.dat and app.so.
  explicit ProjectDescription(const std::wstring& folder)
      : assets_path_(folder + L"\\flutter_assets"),
        icu_data_path_(folder + L"\\icudtl.dat"),
        aot_library_path_(folder + L"\\app.so") {}

  const std::wstring& assets_path() const { return assets_path_; }
  const std::wstring& icu_data_path() const { return icu_data_path_; }
  const std::wstring& aot_library_path() const { return aot_library_path_; }

  // Empty: the application's default entry point.
  const std::string& dart_entrypoint() const { return dart_entrypoint_; }
  void set_dart_entrypoint(const std::string& entrypoint) { dart_entrypoint_ = entrypoint; }

  const std::vector<std::string>& dart_entrypoint_arguments() const { return dart_entrypoint_arguments_; }
  void set_dart_entrypoint_arguments(std::vector<std::string> arguments) {
    dart_entrypoint_arguments_ = std::move(arguments);
  }

 private:
  std::wstring assets_path_;
  std::wstring icu_data_path_;
  std::wstring aot_library_path_;
  std::string dart_entrypoint_;
  std::vector<std::string> dart_entrypoint_arguments_;
};

}  // namespace flutter

#endif  // FLUTTER_PROJECT_DESCRIPTION_H_
