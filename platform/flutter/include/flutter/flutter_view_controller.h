#ifndef FLUTTER_FLUTTER_VIEW_CONTROLLER_H_
#define FLUTTER_FLUTTER_VIEW_CONTROLLER_H_

#include <flutter_windows.h>

#include <memory>
#include <optional>

#include "flutter_engine.h"
#include "flutter_view.h"
#include "project_description.h"

namespace flutter {

// Runs an engine for |project| with a view of the given size in physical pixels. Destroying the
// controller destroys the view and the engine.
class FlutterViewController {
 public:
  FlutterViewController(int width, int height, const ProjectDescription& project);
  virtual ~FlutterViewController();
  FlutterViewController(const FlutterViewController&) = delete;
  FlutterViewController& operator=(const FlutterViewController&) = delete;

  // Always present.
  FlutterEngine* engine() const { return engine_.get(); }
  // Null when the engine library could not create a view.
  FlutterView* view() const { return view_.get(); }

  void ForceRedraw();

  // The engine's result when it consumed the message; nothing when the host should handle it.
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  std::unique_ptr<FlutterEngine> engine_;
  FlutterDesktopViewControllerRef controller_ = nullptr;
  std::unique_ptr<FlutterView> view_;
};

}  // namespace flutter

#endif  // FLUTTER_FLUTTER_VIEW_CONTROLLER_H_
