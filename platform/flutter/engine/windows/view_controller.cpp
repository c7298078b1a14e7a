// The view controller: an engine running the application of data\app.so, shown in a view.

#include <flutter_dart_side.h>
#include <flutter_standin_app.h>
#include <flutter_windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../engine.h"
#include "application_library.h"
#include "view.h"

// Ties one engine, one application library and one view into a single heap object, and offers it
// to the host through plain functions and to the application through a table of callbacks.
// Creation loads the library, builds the object, makes the window and posts the start, so the
// application's entry runs later, from the view's message queue. The callbacks find their way back
// through the context pointer in the table, so the object must keep its address. The application
// fills the map of consumed messages, and the host's window procedure queries it.
struct FlutterDesktopViewController {
 public:
  FlutterDesktopViewController(ApplicationLibrary application, std::unique_ptr<FlutterDesktopEngine> engine);
  FlutterDesktopViewController(const FlutterDesktopViewController&) = delete;
  FlutterDesktopViewController& operator=(const FlutterDesktopViewController&) = delete;

  // Members go in reverse order: the view first, then the engine with its registrars and plugins,
  // and the application's library last, since the engine may still answer the application's pending
  // messages through callbacks in that library while it is destroyed.
  ApplicationLibrary application;
  // Must also stay declared before the view, which is constructed with a reference to this engine.
  std::unique_ptr<FlutterDesktopEngine> engine;
  // Messages of the top-level window that the application asked the engine to consume, with results.
  std::map<UINT, LRESULT> consumed_messages;
  // Borrowed pointers into the strings of the engine's properties; they hold only while those
  // strings stay unchanged.
  std::vector<const char*> arguments;
  FlutterStandinEngineServices services = {};
  FlutterDesktopView view;
};

namespace {

// Valid only for the pointer the constructor stores in services.context; the cast checks nothing.
FlutterDesktopViewController& ControllerOf(void* context) {
  return *static_cast<FlutterDesktopViewController*>(context);
}

void Send(void* context,
          const char* channel,
          const uint8_t* message,
          size_t message_size,
          FlutterStandinReplyCallback reply,
          void* user_data) {
  FlutterDesktopEngineSendFromDart(ControllerOf(context).engine.get(), channel, message, message_size, reply,
                                   user_data);
}

size_t RegistrarLookupCount(void* context) {
  return FlutterDesktopEngineGetRegistrarLookupCount(ControllerOf(context).engine.get());
}

const char* RegistrarLookupKey(void* context, size_t index) {
  return FlutterDesktopEngineGetRegistrarLookupKey(ControllerOf(context).engine.get(), index);
}

// The view gets its own copy and requests a frame; a null page leaves the current one showing.
void ShowPage(void* context, const FlutterStandinPage* page) {
  if (page != nullptr) ControllerOf(context).view.ShowPage(CopyPage(*page));
}

// A later call for the same message replaces the result: 0 and then 1 for one message leaves 1.
// Nothing here removes an entry.
void ConsumeWindowMessage(void* context, uint32_t message, intptr_t result) {
  ControllerOf(context).consumed_messages.insert_or_assign(message, result);
}

void SetMessageHandler(void* context, const char* channel, FlutterStandinMessageHandler handler, void* user_data) {
  if (channel != nullptr) {
    FlutterDesktopEngineSetDartMessageHandler(ControllerOf(context).engine.get(), channel, handler, user_data);
  }
}

}  // namespace

// The parameters hide the members of the same names and are moved from first, so the engine must
// be reached through this->engine; the bare name is null by then.
FlutterDesktopViewController::FlutterDesktopViewController(ApplicationLibrary application,
                                                           std::unique_ptr<FlutterDesktopEngine> engine)
    : application(std::move(application)), engine(std::move(engine)), view(*this->engine) {
  for (const std::string& argument : this->engine->properties.dart_entrypoint_arguments) {
    arguments.push_back(argument.c_str());
  }
  services.context = this;
  // Taken after the loop because push_back may move the array; adding an argument later could
  // leave argv dangling.
  services.argc = static_cast<int>(arguments.size());
  services.argv = arguments.data();
  services.send = Send;
  services.registrar_lookup_count = RegistrarLookupCount;
  services.registrar_lookup_key = RegistrarLookupKey;
  services.show_page = ShowPage;
  services.consume_window_message = ConsumeWindowMessage;
  services.set_message_handler = SetMessageHandler;
}

FlutterDesktopViewControllerRef FlutterDesktopViewControllerCreate(int width,
                                                                   int height,
                                                                   FlutterDesktopEngineRef engine) {
  if (engine == nullptr) return nullptr;
  // Ours from here on: every way out below that returns null destroys it.
  std::unique_ptr<FlutterDesktopEngine> owned_engine(engine);
  // An engine that runs already has its application (one in this process); it gets no second one.
  if (owned_engine->running) return nullptr;
  // Reads the properties while this function still holds the engine, so it has to come before the
  // move into the controller.
  std::optional<ApplicationLibrary> application = LoadApplication(owned_engine->properties);
  if (!application) return nullptr;

  auto controller = std::make_unique<FlutterDesktopViewController>(std::move(*application), std::move(owned_engine));
  if (!controller->view.Create(width, height)) return nullptr;
  controller->engine->running = true;
  FlutterDesktopViewController* started = controller.get();
  // The raw pointer stays good after release(), which gives up ownership without moving the
  // object. The entry cannot run until the host's thread dispatches messages.
  controller->view.StartApplication([started] { started->application.entry(&started->services); });
  return controller.release();
}

// Ends the engine and view too, so handles obtained from the two getters below become invalid.
// Null does nothing.
void FlutterDesktopViewControllerDestroy(FlutterDesktopViewControllerRef controller) {
  delete controller;
}

FlutterDesktopEngineRef FlutterDesktopViewControllerGetEngine(FlutterDesktopViewControllerRef controller) {
  return controller->engine.get();
}

FlutterDesktopViewRef FlutterDesktopViewControllerGetView(FlutterDesktopViewControllerRef controller) {
  return &controller->view;
}

// Only posts a request: the frame is drawn when the queue is processed, and not before the
// application has started.
void FlutterDesktopViewControllerForceRedraw(FlutterDesktopViewControllerRef controller) {
  controller->view.RequestFrame();
}

// The message number alone decides; window and parameters are ignored. When it returns false, the
// result is left untouched.
bool FlutterDesktopViewControllerHandleTopLevelWindowProc(FlutterDesktopViewControllerRef controller,
                                                          HWND,
                                                          UINT message,
                                                          WPARAM,
                                                          LPARAM,
                                                          LRESULT* result) {
  const auto consumed = controller->consumed_messages.find(message);
  if (consumed == controller->consumed_messages.end()) return false;
  if (result != nullptr) *result = consumed->second;
  return true;
}

HWND FlutterDesktopViewGetHWND(FlutterDesktopViewRef view) {
  return view->window();
}
