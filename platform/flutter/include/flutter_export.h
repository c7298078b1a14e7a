#ifndef FLUTTER_EXPORT_H_
#define FLUTTER_EXPORT_H_

// Functions of the engine library flutter_windows. Its own sources define FLUTTER_WINDOWS_IMPLEMENTATION.
#if defined(_WIN32)
#if defined(FLUTTER_WINDOWS_IMPLEMENTATION)
#define FLUTTER_EXPORT __declspec(dllexport)
#else
#define FLUTTER_EXPORT __declspec(dllimport)
#endif
#else
#define FLUTTER_EXPORT __attribute__((visibility("default")))
#endif

#endif  // FLUTTER_EXPORT_H_
