/*
 * Ties a view controller to the engine it shows. The engine object is created first and gives up
 * ownership of its handle to the controller, so from then on the engine ends with the controller
 * and the engine object merely borrows it. If the controller cannot be created, the object stays
 * usable but inert.
 */
#include <flutter/flutter_view_controller.h>

#include <iostream>

namespace flutter {

FlutterViewController::FlutterViewController(int width, int height, const ProjectDescription& project)
    : engine_(std::make_unique<FlutterEngine>(project)) {
  controller_ = FlutterDesktopViewControllerCreate(width, height, engine_->RelinquishEngine());
  if (controller_ == nullptr) {
    // The engine library destroyed the engine: the engine object must not use the handle any more.
    engine_->ShutDown();
    std::cerr << "Failed to create view controller." << std::endl;
    return;
  }
  view_ = std::make_unique<FlutterView>(FlutterDesktopViewControllerGetView(controller_));
}

FlutterViewController::~FlutterViewController() {
  if (controller_ != nullptr) FlutterDesktopViewControllerDestroy(controller_);
  // Ownership was given up in the constructor, so this only clears the stale handle and drops the
  // messenger.
  engine_->ShutDown();
}

void FlutterViewController::ForceRedraw() {
  if (controller_ != nullptr) FlutterDesktopViewControllerForceRedraw(controller_);
}

std::optional<LRESULT> FlutterViewController::HandleTopLevelWindowProc(HWND hwnd,
                                                                       UINT message,
                                                                       WPARAM wparam,
                                                                       LPARAM lparam) {
  LRESULT result = 0;
  if (controller_ == nullptr ||
      !FlutterDesktopViewControllerHandleTopLevelWindowProc(controller_, hwnd, message, wparam, lparam, &result)) {
    // An empty optional means the message was not handled, which differs from a handled message
    // whose result is 0.
    return std::nullopt;
  }
  return result;
}

}  // namespace flutter
