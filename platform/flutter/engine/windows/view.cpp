#include "view.h"

#include <algorithm>
#include <string>
#include <utility>

#include "../trace.h"

// The start of this module in memory, which is its instance handle; provided by the linker.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

constexpr wchar_t kViewClassName[] = L"FLUTTER_DESKTOP_VIEW";

// Private messages of the view's own window class.
constexpr UINT kStartApplicationMessage = WM_APP;
constexpr UINT kProduceFrameMessage = WM_APP + 1;
constexpr UINT kDeliverToApplicationMessage = WM_APP + 2;

// The scale Windows assumes when it cannot tell.
constexpr UINT kDefaultDpi = 96;

HINSTANCE ThisModule() {
  return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

}  // namespace

FlutterDesktopView::~FlutterDesktopView() {
  // The engine outlives the view: nothing it sends to the application may reach a view that is gone.
  engine_.messenger.SetApplicationWake(nullptr);
  if (window_ != nullptr) DestroyWindow(window_);
}

bool FlutterDesktopView::Create(int width, int height) {
  // Registered once per process; the class lives as long as the engine library stays loaded.
  static const ATOM view_class = [] {
    WNDCLASSEXW window_class = {};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = ThisModule();
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kViewClassName;
    return RegisterClassExW(&window_class);
  }();
  if (view_class == 0) return false;
  return CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width, height,
                         HWND_MESSAGE, nullptr, ThisModule(), this) != nullptr;
}

void FlutterDesktopView::StartApplication(std::function<void()> start) {
  start_application_ = std::move(start);
  PostMessageW(window_, kStartApplicationMessage, 0, 0);
  // Messages to the application are delivered from the view's queue, after its start, as they come.
  engine_.messenger.SetApplicationWake([this] { PostMessageW(window_, kDeliverToApplicationMessage, 0, 0); });
  PostMessageW(window_, kDeliverToApplicationMessage, 0, 0);
}

void FlutterDesktopView::ShowPage(Page page) {
  page_ = std::move(page);
  RequestFrame();
}

void FlutterDesktopView::RequestFrame() {
  if (frame_requested_ || window_ == nullptr) return;
  frame_requested_ = PostMessageW(window_, kProduceFrameMessage, 0, 0) != FALSE;
}

LRESULT CALLBACK FlutterDesktopView::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* view = static_cast<FlutterDesktopView*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    view->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
  }
  auto* view = reinterpret_cast<FlutterDesktopView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (view == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return view->HandleMessage(window, message, wparam, lparam);
}

LRESULT FlutterDesktopView::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kStartApplicationMessage:
      application_started_ = true;
      if (auto start = std::exchange(start_application_, nullptr)) start();
      RequestFrame();
      return 0;
    case kProduceFrameMessage:
      frame_requested_ = false;
      ProduceFrame();
      return 0;
    case kDeliverToApplicationMessage:
      engine_.messenger.DeliverToApplication();
      return 0;
    case WM_SIZE:
      RequestFrame();
      return 0;
    case WM_ERASEBKGND:
      // The frame covers the whole window; erasing first would only flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window, &paint);
      CopyFrameTo(dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_PRINTCLIENT:
      CopyFrameTo(reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      window_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void FlutterDesktopView::ProduceFrame() {
  if (!application_started_ || window_ == nullptr) return;
  RECT client = {};
  GetClientRect(window_, &client);
  const SIZE size{std::max(client.right - client.left, LONG{1}), std::max(client.bottom - client.top, LONG{1})};
  const UINT dpi = GetDpiForWindow(window_);
  UniqueGdiObject<HBITMAP> frame = RenderPage(page_, size, dpi != 0 ? dpi : kDefaultDpi);
  if (!frame) return;
  frame_ = std::move(frame);
  frame_size_ = size;
  InvalidateRect(window_, nullptr, FALSE);
  TraceEngineEvent("Frame " + std::to_string(size.cx) + "x" + std::to_string(size.cy));

  // Taken out first: the callback runs once, and it may set the next one.
  const FlutterDesktopEngineCallback callback = std::exchange(engine_.next_frame_callback, nullptr);
  void* const user_data = std::exchange(engine_.next_frame_user_data, nullptr);
  if (callback != nullptr) callback(user_data);
}

void FlutterDesktopView::CopyFrameTo(HDC target) const {
  if (!frame_) return;
  const UniqueMemoryDc source(CreateCompatibleDC(target));
  if (!source) return;
  const ScopedSelection selection(source.get(), frame_.get());
  BitBlt(target, 0, 0, frame_size_.cx, frame_size_.cy, source.get(), 0, 0, SRCCOPY);
}
