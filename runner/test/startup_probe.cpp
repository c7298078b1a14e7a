// Runs start-up pieces of TORQUENIX.exe on their own, for the driver to observe from outside. A GUI
// program like TORQUENIX.exe, so it starts without a console.
//   startup_probe.exe console      opens the debug console, writes one line through each of the
//                                  C and C++ standard output and error streams, and waits to be ended
//   startup_probe.exe arguments ...  writes each entry-point argument, the word "arguments" first, as
//                                  hexadecimal UTF-8 bytes on a line of its own to standard output
//   startup_probe.exe crash HOW     sets up the support log and the crash reporter as TORQUENIX.exe
//                                  does, then fails as HOW says: pure-virtual (a pure virtual call)
//                                  or invalid-parameter (an invalid argument to the universal C
//                                  runtime, which libraries built with MSVC use)
#include <fcntl.h>
#include <torquenix/version.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "debug_console.h"
#include "entrypoint_arguments.h"
#include "support_setup.h"

// A class whose constructor calls its own pure virtual function, through a function the compiler
// cannot see, as a call from a base constructor through a half-built object does. Outside the unnamed
// namespace: there the compiler knows every class of the hierarchy and calls Circle::Draw directly.
class Shape {
 public:
  Shape();
  virtual ~Shape() = default;
  virtual void Draw() = 0;
};

void DrawShape(Shape* shape) { shape->Draw(); }
void (*volatile draw_shape)(Shape*) = DrawShape;

Shape::Shape() { draw_shape(this); }

class Circle : public Shape {
 public:
  void Draw() override {}
};

namespace {

// Longer than any test waits for the probe.
constexpr DWORD kLifetimeMs = 60000;

void WriteToDebugConsole() {
  AttachDebugConsole();
  std::printf("probe: C standard output\n");
  std::fflush(stdout);
  std::fprintf(stderr, "probe: C standard error\n");
  std::cout << "probe: C++ standard output" << std::endl;
  std::cerr << "probe: C++ standard error" << std::endl;
  Sleep(kLifetimeMs);
}

void WriteEntrypointArguments() {
  // Plain \n line ends.
  _setmode(_fileno(stdout), _O_BINARY);
  for (const std::string& argument : CollectEntrypointArguments()) {
    for (const unsigned char byte : argument) {
      std::printf("%02x", byte);
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

void CallPureVirtual() {
  Shape* volatile circle = new Circle;
  delete circle;
}

using StrcpySFunction = int(__cdecl*)(char*, size_t, const char*);

void PassInvalidParameter(HMODULE runtime) {
  // The detour through void(*)() is how C++ compilers accept casting one function pointer type to another.
  const auto copy = reinterpret_cast<StrcpySFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(runtime, "strcpy_s")));
  if (copy != nullptr) {
    copy(nullptr, 1, "x");
  }
}

int CrashAsAsked(const std::wstring& how) {
  // Loaded before the reporter is set up, as the import tables of libraries built with MSVC load it.
  const HMODULE runtime = LoadLibraryW(L"ucrtbase.dll");
  SetUpSupport(L"" TORQUENIX_PRODUCT_NAME, L"" TORQUENIX_FILE_VERSION);
  if (how == L"pure-virtual") {
    CallPureVirtual();
  } else if (how == L"invalid-parameter" && runtime != nullptr) {
    PassInvalidParameter(runtime);
  }
  // Not reached when the failure ended the process.
  return 3;
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t* command_line, int) {
  const std::wstring arguments = command_line;
  if (arguments.rfind(L"console", 0) == 0) {
    WriteToDebugConsole();
    return 0;
  }
  if (arguments.rfind(L"arguments", 0) == 0) {
    WriteEntrypointArguments();
    return 0;
  }
  if (arguments.rfind(L"crash ", 0) == 0) {
    return CrashAsAsked(arguments.substr(6));
  }
  return 2;
}
