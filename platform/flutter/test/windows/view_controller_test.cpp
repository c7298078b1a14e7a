// The view controller of the engine library and its wrapper class, with the stand-in application of
// the bundle's data folder (build/windows/bundle/data, which is ..\bundle\data from this program's
// folder). Everything the engine does after creation arrives as posted messages, so each step runs
// the thread's message queue until it is empty.

#include <base_win/win32_owners.h>
#include <flutter_dart_side.h>
#include <flutter_windows.h>
#include <gtest/gtest.h>
#include <test_support/message_pump.h>
#include <test_support/scoped_variable.h>

#include <flutter/flutter_view_controller.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/cerr_capture.h"

namespace {

using flutter::testing::CerrCapture;

namespace fs = std::filesystem;

// MakeEngine passes this on unresolved, so the engine has to find the folder itself; CopyData
// takes its sources from BundleData instead.
constexpr wchar_t kBundleData[] = L"..\\bundle\\data";

fs::path ExecutableFolder() {
  wchar_t path[MAX_PATH];
  // The returned length leaves out the terminating null, so it fits the string constructor below;
  // a failed call returns 0 and gives an empty path.
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(std::wstring(path, length)).parent_path();
}

fs::path BundleData() {
  // Folds the ".." by text alone, without touching the disk: C:\\out\\test becomes
  // C:\\out\\bundle\\data.
  return (ExecutableFolder() / kBundleData).lexically_normal();
}

std::string ReadText(const fs::path& path) {
  // Binary mode keeps line endings as written, so the comparisons see the exact bytes. A file that
  // cannot be opened reads as an empty string.
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id separates test programs running at once, and the counter separates folders
    // within one program; the first folder of process 812 ends in "812-1".
    path_ = fs::path(temp) / (L"view-controller-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++count_));
    fs::create_directories(path_);
  }
  ~TemporaryFolder() {
    // The overload with an error code does not report a failed removal by throwing, which would
    // end the program from a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  static inline int count_ = 0;
  fs::path path_;
};

// The path strings and the argument array live until this function returns, so the properties
// point to valid memory for the create call alone. The caller gets the engine and hands it on, for
// example to a view controller.
FlutterDesktopEngineRef MakeEngine(const std::wstring& data, std::vector<const char*> arguments = {}) {
  const std::wstring assets = data + L"\\flutter_assets";
  const std::wstring icu = data + L"\\icudtl.dat";
  const std::wstring aot = data + L"\\app.so";
  FlutterDesktopEngineProperties properties = {};
  properties.assets_path = assets.c_str();
  properties.icu_data_path = icu.c_str();
  properties.aot_library_path = aot.c_str();
  properties.dart_entrypoint_argc = static_cast<int>(arguments.size());
  properties.dart_entrypoint_argv = arguments.data();
  return FlutterDesktopEngineCreate(&properties);
}

// Registrars whose destruction handler ran, by address: the engine's destruction is seen through them.
// Cleared before each use, since a later registrar may take the address of a destroyed one.
std::vector<FlutterDesktopPluginRegistrarRef> destroyed_registrars;

class ViewControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { destroyed_registrars.clear(); }
};

// The handler receives the registrar and no user data, which is why the record is a global vector.
// The same address is added again if the handler runs twice.
void RecordDestroyedRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  destroyed_registrars.push_back(registrar);
}

// Must be called while the engine is alive, before the step that may destroy it; the returned
// pointer then serves as a key for TimesDestroyed.
FlutterDesktopPluginRegistrarRef WatchedRegistrar(FlutterDesktopEngineRef engine, const char* key) {
  FlutterDesktopPluginRegistrarRef registrar = FlutterDesktopEngineGetPluginRegistrar(engine, key);
  FlutterDesktopPluginRegistrarSetDestructionHandler(registrar, RecordDestroyedRegistrar);
  return registrar;
}

// Compares addresses without following them, so it may be asked about a registrar that is gone. A
// count rather than a flag lets a double destruction show up as 2.
size_t TimesDestroyed(FlutterDesktopPluginRegistrarRef registrar) {
  return static_cast<size_t>(std::count(destroyed_registrars.begin(), destroyed_registrars.end(), registrar));
}

// A hidden top-level window to host the view, as the desktop program's window does.
UniqueWindow MakeHiddenHost() {
  // The system's own STATIC class needs no registration, and without WS_VISIBLE the window stays
  // off the screen.
  return UniqueWindow(CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr));
}

SIZE ClientSize(HWND window) {
  RECT client = {};
  GetClientRect(window, &client);
  return SIZE{client.right - client.left, client.bottom - client.top};
}

// What the view shows, copied through WM_PRINTCLIENT; pixels as 0x00RRGGBB.
std::vector<uint32_t> CopyOfView(HWND view, SIZE size) {
  BITMAPINFO format = {};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = size.cx;
  // A negative height makes the rows run from top to bottom, so the first pixel is the top left
  // corner and the last one the bottom right.
  format.bmiHeader.biHeight = -size.cy;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  const UniqueGdiObject<HBITMAP> bitmap(CreateDIBSection(dc.get(), &format, DIB_RGB_COLORS, &bits, nullptr, 0));
  // Declared after the device context and the bitmap, so it is destroyed before them, while both
  // still exist.
  const ScopedSelection selection(dc.get(), bitmap.get());
  SendMessageW(view, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT);
  // GDI may batch drawing calls; the flush finishes them before the bitmap's memory is read
  // directly.
  GdiFlush();
  const auto* first = static_cast<const uint32_t*>(bits);
  // At 32 bits a pixel the rows have no padding, so the image is one run of width times height
  // values. They are copied out before the bitmap is deleted on return.
  return std::vector<uint32_t>(first, first + size.cx * size.cy);
}

// Each channel must exceed 0xE0: 0x00F0F0F0 is light, 0x00E0E0E0 is not. The top byte is ignored.
bool IsLight(uint32_t pixel) {
  return ((pixel >> 16) & 0xFF) > 0xE0 && ((pixel >> 8) & 0xFF) > 0xE0 && (pixel & 0xFF) > 0xE0;
}

// Each channel must be below 0x60. Values between the two limits, such as the grey 0x00808080, are
// neither dark nor light.
bool IsDark(uint32_t pixel) {
  return ((pixel >> 16) & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60 && (pixel & 0xFF) < 0x60;
}


// A copy of the bundle's data folder in |folder|, less what |leave_out| names; |app| replaces app.so.
void CopyData(const fs::path& folder, const std::string& leave_out, const fs::path& app) {
  // The copies below throw when a source is missing or a target file exists, so a badly prepared
  // case fails the test, and each case needs a fresh folder.
  fs::create_directories(folder);
  if (leave_out != "flutter_assets") fs::copy(BundleData() / "flutter_assets", folder / "flutter_assets");
  if (leave_out != "icudtl.dat") fs::copy_file(BundleData() / "icudtl.dat", folder / "icudtl.dat");
  if (leave_out != "app.so") fs::copy_file(app, folder / "app.so");
}

// --- FlutterDesktopViewController ----------------------------------------------------------------

TEST_F(ViewControllerTest, FailsAndDestroysTheEngineWhenTheApplicationCannotRun) {
  TemporaryFolder temporary;
  const fs::path not_a_library = temporary.path() / "not_a_library";
  // The temporary stream closes the file at the end of this statement, so its content is on disk
  // before a case copies it.
  std::ofstream(not_a_library) << "MZ but not really\n";
  const struct {
    const char* name;
    const char* leave_out;
    fs::path app;
  } cases[] = {
      {"complete data folder", "", BundleData() / "app.so"},
      {"no app.so", "app.so", BundleData() / "app.so"},
      {"no icudtl.dat", "icudtl.dat", BundleData() / "app.so"},
      {"no flutter_assets", "flutter_assets", BundleData() / "app.so"},
      {"app.so is no library", "", not_a_library},
      // A library that loads but has no application entry.
      {"app.so without the entry", "", ExecutableFolder() / "flutter_windows.dll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    destroyed_registrars.clear();
    // The case name doubles as the folder name, so names must differ and be valid in a path.
    const fs::path data = temporary.path() / c.name;
    CopyData(data, c.leave_out, c.app);
    FlutterDesktopEngineRef engine = MakeEngine(data.wstring());
    ASSERT_NE(engine, nullptr);
    // Watched before the controller is created, because a failed creation already destroys the
    // engine and its registrars.
    FlutterDesktopPluginRegistrarRef probe = WatchedRegistrar(engine, "Probe");

    // Creation takes over the engine whether it succeeds or not, so the test does not destroy the
    // engine itself.
    FlutterDesktopViewControllerRef controller = FlutterDesktopViewControllerCreate(100, 80, engine);
    // Both parts are needed: "app.so is no library" leaves nothing out, yet its library differs
    // from the bundle's, so it counts as incomplete.
    const bool complete = std::string(c.leave_out).empty() && c.app == BundleData() / "app.so";
    EXPECT_EQ(controller != nullptr, complete);
    EXPECT_EQ(TimesDestroyed(probe), complete ? 0u : 1u);
    if (controller != nullptr) {
      FlutterDesktopViewControllerDestroy(controller);
      EXPECT_EQ(TimesDestroyed(probe), 1u);
    }
    // Runs what this case posted, so that nothing is left over for the next one.
    ProcessPendingMessages();
  }
}

TEST_F(ViewControllerTest, FailsAndDestroysAnEngineThatRunsAlready) {
  FlutterDesktopEngineRef engine = MakeEngine(kBundleData);
  FlutterDesktopPluginRegistrarRef probe = WatchedRegistrar(engine, "Probe");
  // The engine is started without a view here, which makes it unfit for the controller below; that
  // failure destroys it too, although it was running.
  ASSERT_TRUE(FlutterDesktopEngineRun(engine, nullptr));
  EXPECT_EQ(FlutterDesktopViewControllerCreate(100, 80, engine), nullptr);
  EXPECT_EQ(TimesDestroyed(probe), 1u);
}

TEST_F(ViewControllerTest, ResolvesRelativeDataPathsAgainstTheExecutablesFolder) {
  TemporaryFolder elsewhere;
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(elsewhere.path().c_str()));
  // Checks the premise: if the relative path also led to the library from the current folder,
  // success below would prove nothing.
  ASSERT_FALSE(fs::exists(fs::path(kBundleData) / "app.so"));

  FlutterDesktopViewControllerRef controller = FlutterDesktopViewControllerCreate(100, 80, MakeEngine(kBundleData));
  // Not an ASSERT, which would return at once and skip restoring the current folder below.
  EXPECT_NE(controller, nullptr);
  if (controller != nullptr) FlutterDesktopViewControllerDestroy(controller);
  // Must come before the temporary folder is destroyed, since Windows does not remove a folder
  // that is a process's current one.
  SetCurrentDirectoryW(previous);
  ProcessPendingMessages();
}

TEST_F(ViewControllerTest, RunsTheApplicationAfterCreationAndCallsTheFrameCallbackOnceAtItsFirstFrame) {
  TemporaryFolder temporary;
  const fs::path report = temporary.path() / "report.json";
  const fs::path trace = temporary.path() / "trace.txt";
  const ScopedVariable report_variable(L"STANDIN_REPORT", report.wstring());
  const ScopedVariable trace_variable(L"FLUTTER_STANDIN_TRACE", trace.wstring());
  // WM_SIZE and WM_FONTCHANGE.
  const ScopedVariable consume_variable(L"STANDIN_CONSUME_MESSAGES", L"0x0005,0x001D");

  FlutterDesktopEngineRef engine = MakeEngine(kBundleData, {"a", "b c", ""});
  FlutterDesktopPluginRegistrarRef first = WatchedRegistrar(engine, "First");
  FlutterDesktopPluginRegistrarRef second = WatchedRegistrar(engine, "Second");
  FlutterDesktopEngineGetPluginRegistrar(engine, "First");
  FlutterDesktopViewControllerRef controller = FlutterDesktopViewControllerCreate(320, 200, engine);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(FlutterDesktopViewControllerGetEngine(controller), engine);
  const HWND view = FlutterDesktopViewGetHWND(FlutterDesktopViewControllerGetView(controller));
  ASSERT_TRUE(IsWindow(view));
  EXPECT_EQ(ClientSize(view).cx, 320);
  EXPECT_EQ(ClientSize(view).cy, 200);

  // The host's turn: the application has not run yet.
  const UniqueWindow host = MakeHiddenHost();
  ASSERT_NE(SetParent(view, host.get()), nullptr);
  EXPECT_EQ(GetParent(view), host.get());
  EXPECT_EQ(GetAncestor(view, GA_ROOT), host.get());
  EXPECT_FALSE(fs::exists(report));
  LRESULT result = -1;
  EXPECT_FALSE(FlutterDesktopViewControllerHandleTopLevelWindowProc(controller, host.get(), WM_SIZE, 0, 0, &result));
  int frames_seen = 0;
  FlutterDesktopEngineSetNextFrameCallback(engine, [](void* count) { ++*static_cast<int*>(count); }, &frames_seen);
  FlutterDesktopViewControllerForceRedraw(controller);

  ProcessPendingMessages();
  EXPECT_EQ(frames_seen, 1);
  // No plugin answers on "vexolt" in this engine: the application's listing of the store gets the
  // empty reply of a channel without a handler.
  EXPECT_EQ(ReadText(report),
            "{\"arguments\":[\"a\",\"b c\",\"\"],\"registrars\":[\"First\",\"Second\",\"First\"],"
            "\"certificate\":null,\"forwarded\":[],\"store\":{\"notImplemented\":true}}\n");
  for (const UINT message : {UINT{WM_SIZE}, UINT{WM_FONTCHANGE}}) {
    result = -1;
    EXPECT_TRUE(FlutterDesktopViewControllerHandleTopLevelWindowProc(controller, host.get(), message, 0, 0, &result));
    EXPECT_EQ(result, 0);
  }
  for (const UINT message : {UINT{WM_DESTROY}, UINT{WM_GETMINMAXINFO}, UINT{WM_CLOSE}}) {
    EXPECT_FALSE(FlutterDesktopViewControllerHandleTopLevelWindowProc(controller, host.get(), message, 0, 0, &result));
  }

  // The callback was used up: later frames do not call it again.
  FlutterDesktopViewControllerForceRedraw(controller);
  ProcessPendingMessages();
  EXPECT_EQ(frames_seen, 1);

  MoveWindow(view, 0, 0, 400, 300, TRUE);
  ProcessPendingMessages();
  const std::vector<uint32_t> pixels = CopyOfView(view, SIZE{400, 300});
  EXPECT_TRUE(IsLight(pixels.front()));
  EXPECT_TRUE(IsLight(pixels.back()));
  EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), IsDark)) << "no text drawn";

  FlutterDesktopEngineReloadSystemFonts(engine);
  FlutterDesktopViewControllerDestroy(controller);
  EXPECT_FALSE(IsWindow(view));
  EXPECT_EQ(TimesDestroyed(first), 1u);
  EXPECT_EQ(TimesDestroyed(second), 1u);
  EXPECT_EQ(ReadText(trace),
            "Frame 320x200\n"
            "Frame 320x200\n"
            "Frame 400x300\n"
            "ReloadSystemFonts\n"
            "RegistrarDestroyed First\n"
            "RegistrarDestroyed Second\n"
            "EngineDestroyed\n");
}

TEST_F(ViewControllerTest, ViewThatDiedWithItsParentIsNotDestroyedTwice) {
  FlutterDesktopEngineRef engine = MakeEngine(kBundleData);
  FlutterDesktopPluginRegistrarRef probe = WatchedRegistrar(engine, "Probe");
  FlutterDesktopViewControllerRef controller = FlutterDesktopViewControllerCreate(100, 80, engine);
  ASSERT_NE(controller, nullptr);
  FlutterDesktopViewRef view = FlutterDesktopViewControllerGetView(controller);
  {
    // Destroying the host at the end of this block destroys its child window, the view, while the
    // controller still exists.
    const UniqueWindow host = MakeHiddenHost();
    SetParent(FlutterDesktopViewGetHWND(view), host.get());
  }
  // The view object outlives its window and reports null for it, so its handle can still be asked
  // for.
  EXPECT_EQ(FlutterDesktopViewGetHWND(view), nullptr);
  // Messages still pending from the start are handled with the window already gone, before the
  // controller is destroyed.
  ProcessPendingMessages();
  FlutterDesktopViewControllerDestroy(controller);
  EXPECT_EQ(TimesDestroyed(probe), 1u);
}

// --- flutter::FlutterViewController --------------------------------------------------------------

class FlutterViewControllerTest : public ViewControllerTest {};

TEST_F(FlutterViewControllerTest, WithoutAnApplicationWritesOneLineAndHasAnEngineButNoView) {
  TemporaryFolder empty;
  CerrCapture cerr;
  flutter::FlutterViewController controller(100, 80, flutter::ProjectDescription(empty.path().wstring()));
  EXPECT_EQ(cerr.text(), "Failed to create view controller.\n");
  // The wrapper object for the engine remains, but its raw handle is null, because the failed
  // creation destroyed the engine behind it.
  ASSERT_NE(controller.engine(), nullptr);
  EXPECT_EQ(controller.engine()->engine(), nullptr);
  EXPECT_EQ(controller.view(), nullptr);
  EXPECT_FALSE(controller.HandleTopLevelWindowProc(nullptr, WM_SIZE, 0, 0).has_value());
  // Has no result to check: the test shows that the call returns without a view, as does the
  // destructor after it.
  controller.ForceRedraw();
}

TEST_F(FlutterViewControllerTest, OwnsViewAndEngineAndKeepsTheEnginesRegistrarsAtHand) {
  // WM_SIZE in decimal; the earlier test writes the same number as 0x0005.
  const ScopedVariable consume_variable(L"STANDIN_CONSUME_MESSAGES", L"5");
  std::vector<std::string> arguments;
  // These are declared outside the block because they are checked, or written by the frame
  // callback, beyond the controller's own scope.
  FlutterDesktopPluginRegistrarRef registrar = nullptr;
  HWND view = nullptr;
  int frames_seen = 0;
  {
    CerrCapture cerr;
    flutter::FlutterViewController controller(120, 90, flutter::ProjectDescription(kBundleData));
    EXPECT_EQ(cerr.text(), "");
    ASSERT_NE(controller.view(), nullptr);
    view = controller.view()->GetNativeWindow();
    EXPECT_EQ(ClientSize(view).cx, 120);
    EXPECT_EQ(ClientSize(view).cy, 90);

    registrar = controller.engine()->LookUpRegistrar("Kept");
    ASSERT_NE(registrar, nullptr);
    // The wrapper and the plain C call must find the same registrar under one key, so the handler
    // set below watches the one the wrapper uses.
    EXPECT_EQ(registrar, FlutterDesktopEngineGetPluginRegistrar(controller.engine()->engine(), "Kept"));
    FlutterDesktopPluginRegistrarSetDestructionHandler(registrar, RecordDestroyedRegistrar);

    controller.engine()->SetNextFrameCallback([&frames_seen] { ++frames_seen; });
    controller.ForceRedraw();
    ProcessPendingMessages();
    EXPECT_EQ(frames_seen, 1);
    // A consumed message gives an optional holding 0, which differs from the empty one that
    // WM_MOVE gets below.
    EXPECT_EQ(controller.HandleTopLevelWindowProc(nullptr, WM_SIZE, 0, 0), std::optional<LRESULT>(0));
    EXPECT_FALSE(controller.HandleTopLevelWindowProc(nullptr, WM_MOVE, 0, 0).has_value());
    EXPECT_EQ(TimesDestroyed(registrar), 0u);
  }
  // The closing brace destroyed the controller, and the view's window and the engine's registrar
  // went with it, without an explicit destroy call.
  EXPECT_FALSE(IsWindow(view));
  EXPECT_EQ(TimesDestroyed(registrar), 1u);
}

}  // namespace
