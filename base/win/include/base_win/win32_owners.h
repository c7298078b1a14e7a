#ifndef BASE_WIN_WIN32_OWNERS_H_
#define BASE_WIN_WIN32_OWNERS_H_

#include <objbase.h>
#include <windows.h>
#include <wincrypt.h>
#include <ncrypt.h>
#include <winhttp.h>

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

// Owners of the Win32 resources that the program, the engine and their tests open and must give back,
// one per kind. Each is a std::unique_ptr whose deleter gives the resource back, so they all move, reset
// and release alike; a registered window class, which goes back by its name and module
// (UniqueWindowClass), and a thread's COM apartment (ComApartment) have owner classes of their own.
//
// The empty value. An owner is empty when it holds the value with which the function that makes the
// resource reports a failure: null for every kind here but files and searches (and 0 for the CryptoAPI
// and NCrypt handles, which are numbers rather than pointers). CreateFileW reports a failure with
// INVALID_HANDLE_VALUE (and null is a value it never returns), so UniqueFileHandle is empty at
// INVALID_HANDLE_VALUE: `if (file)` then means "CreateFileW succeeded". Never put the result of
// CreateFileW in a UniqueKernelHandle, nor that of another function in a UniqueFileHandle.

// Process, thread, mutex, event, pipe and other kernel handles that CloseHandle closes and whose
// creating function returns null on failure.
struct KernelHandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueKernelHandle = std::unique_ptr<void, KernelHandleCloser>;

// A HANDLE whose empty value is INVALID_HANDLE_VALUE, for UniqueFileHandle: what the standard library
// calls a nullable pointer, with INVALID_HANDLE_VALUE in the role of null.
class FileHandleValue {
 public:
  FileHandleValue() = default;
  FileHandleValue(std::nullptr_t) {}
  FileHandleValue(HANDLE handle) : handle_(handle) {}

  operator HANDLE() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

  friend bool operator==(FileHandleValue first, FileHandleValue second) { return first.handle_ == second.handle_; }
  friend bool operator==(FileHandleValue value, HANDLE handle) { return value.handle_ == handle; }
  friend bool operator==(FileHandleValue value, std::nullptr_t) { return !value; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

struct FileHandleCloser {
  using pointer = FileHandleValue;
  void operator()(FileHandleValue file) const { CloseHandle(file); }
};
// A file, device or console buffer opened with CreateFileW.
using UniqueFileHandle = std::unique_ptr<void, FileHandleCloser>;

// A directory search from FindFirstFileW, which also reports a failure with INVALID_HANDLE_VALUE.
struct FindCloser {
  using pointer = FileHandleValue;
  void operator()(FileHandleValue search) const { FindClose(search); }
};
using UniqueFindHandle = std::unique_ptr<void, FindCloser>;

// A handle that is a number, not a pointer, and 0 when there is none: what the standard library calls
// a nullable pointer, for the owners of CryptoAPI and NCrypt handles (all ULONG_PTR). Each owner has a
// deleter of its own, so a provider can never be given back as a hash.
template <typename Handle>
class NumberHandleValue {
 public:
  NumberHandleValue() = default;
  NumberHandleValue(std::nullptr_t) {}
  NumberHandleValue(Handle handle) : handle_(handle) {}

  operator Handle() const { return handle_; }
  explicit operator bool() const { return handle_ != 0; }

  friend bool operator==(NumberHandleValue first, NumberHandleValue second) { return first.handle_ == second.handle_; }
  friend bool operator==(NumberHandleValue value, std::nullptr_t) { return !value; }

 private:
  Handle handle_ = 0;
};

// A certificate store (CertOpenStore). Needs crypt32.
struct CertStoreCloser {
  void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using UniqueCertStore = std::unique_ptr<void, CertStoreCloser>;

// A certificate context that the caller must free (CertFindCertificateInStore,
// CertAddEncodedCertificateToStore's out value). Not one that CertEnumCertificatesInStore gives: the
// next call of the enumeration frees it. Needs crypt32.
struct CertificateContextFreer {
  void operator()(PCCERT_CONTEXT certificate) const { CertFreeCertificateContext(certificate); }
};
using UniqueCertificateContext = std::unique_ptr<const CERT_CONTEXT, CertificateContextFreer>;

// A CryptoAPI key container of a provider (CryptAcquireContextW, or CryptAcquireCertificatePrivateKey
// when it says the caller frees it).
struct CryptProviderReleaser {
  using pointer = NumberHandleValue<HCRYPTPROV>;
  void operator()(HCRYPTPROV provider) const { CryptReleaseContext(provider, 0); }
};
using UniqueCryptProvider = std::unique_ptr<void, CryptProviderReleaser>;

// A CryptoAPI hash object (CryptCreateHash).
struct CryptHashDestroyer {
  using pointer = NumberHandleValue<HCRYPTHASH>;
  void operator()(HCRYPTHASH hash) const { CryptDestroyHash(hash); }
};
using UniqueCryptHash = std::unique_ptr<void, CryptHashDestroyer>;

// A CryptoAPI key (CryptImportKey, CryptGetUserKey).
struct CryptKeyDestroyer {
  using pointer = NumberHandleValue<HCRYPTKEY>;
  void operator()(HCRYPTKEY key) const { CryptDestroyKey(key); }
};
using UniqueCryptKey = std::unique_ptr<void, CryptKeyDestroyer>;

// An NCrypt key or key storage provider (NCRYPT_KEY_HANDLE, NCRYPT_PROV_HANDLE: NCryptFreeObject
// gives back both). Needs ncrypt.
struct NCryptObjectFreer {
  using pointer = NumberHandleValue<NCRYPT_HANDLE>;
  void operator()(NCRYPT_HANDLE object) const { NCryptFreeObject(object); }
};
using UniqueNCryptObject = std::unique_ptr<void, NCryptObjectFreer>;

// A loaded module (LoadLibrary).
struct LibraryFreer {
  void operator()(HMODULE library) const { FreeLibrary(library); }
};
using UniqueLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFreer>;

// Memory that a system function allocated with LocalAlloc for its caller (CommandLineToArgvW).
struct LocalMemoryFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};
template <typename T>
using UniqueLocalMemory = std::unique_ptr<T, LocalMemoryFreer>;

// Memory that a system function allocated with GlobalAlloc for its caller (the proxy settings of
// WinHttpGetIEProxyConfigForCurrentUser).
struct GlobalMemoryFreer {
  void operator()(void* memory) const { GlobalFree(memory); }
};
template <typename T>
using UniqueGlobalMemory = std::unique_ptr<T, GlobalMemoryFreer>;

// Memory that a system function allocated with CoTaskMemAlloc for its caller (SHGetKnownFolderPath).
struct CoTaskMemoryFreer {
  void operator()(void* memory) const { CoTaskMemFree(memory); }
};
template <typename T>
using UniqueCoTaskMemory = std::unique_ptr<T, CoTaskMemoryFreer>;

// A registry key opened or created by the program.
struct RegistryKeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using UniqueRegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, RegistryKeyCloser>;

// A WinHTTP session, connection or request (WinHttpOpen, WinHttpConnect, WinHttpOpenRequest). Needs
// winhttp. Closing a request that a call on another thread is using ends that call on Windows.
struct InternetHandleCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using UniqueInternetHandle = std::unique_ptr<void, InternetHandleCloser>;

// A window that its creator destroys (not one that a Win32Window or its parent owns).
struct WindowDestroyer {
  void operator()(HWND window) const { DestroyWindow(window); }
};
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

// A window class registered with RegisterClassW. UnregisterClassW finds the class only by its name and
// the module it was registered for, so the owner keeps both. Empty when RegisterClassW failed (its
// error is then GetLastError's). Its windows must be gone before the owner: UnregisterClassW refuses a
// class that still has one.
class UniqueWindowClass {
 public:
  UniqueWindowClass() = default;
  explicit UniqueWindowClass(const WNDCLASSW& window_class)
      : atom_(RegisterClassW(&window_class)),
        name_(atom_ != 0 ? window_class.lpszClassName : L""),
        module_(atom_ != 0 ? window_class.hInstance : nullptr) {}
  ~UniqueWindowClass() { reset(); }

  UniqueWindowClass(UniqueWindowClass&& other) noexcept
      : atom_(std::exchange(other.atom_, ATOM{0})), name_(std::move(other.name_)),
        module_(std::exchange(other.module_, nullptr)) {}
  UniqueWindowClass& operator=(UniqueWindowClass&& other) noexcept {
    if (this != &other) {
      reset();
      atom_ = std::exchange(other.atom_, ATOM{0});
      name_ = std::move(other.name_);
      module_ = std::exchange(other.module_, nullptr);
    }
    return *this;
  }
  UniqueWindowClass(const UniqueWindowClass&) = delete;
  UniqueWindowClass& operator=(const UniqueWindowClass&) = delete;

  explicit operator bool() const { return atom_ != 0; }
  // The class name, for CreateWindowExW; empty when the owner is.
  const std::wstring& name() const { return name_; }

  void reset() {
    if (atom_ != 0) {
      UnregisterClassW(name_.c_str(), module_);
    }
    atom_ = 0;
    name_.clear();
    module_ = nullptr;
  }

 private:
  ATOM atom_ = 0;
  std::wstring name_;
  HINSTANCE module_ = nullptr;
};

// A device context made with CreateCompatibleDC.
struct MemoryDcDeleter {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
using UniqueMemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDeleter>;

// The screen's device context from GetDC(nullptr), which goes back with ReleaseDC.
struct ScreenDcReleaser {
  void operator()(HDC dc) const { ReleaseDC(nullptr, dc); }
};
using UniqueScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDcReleaser>;

// Bitmaps, fonts, brushes and pens.
template <typename Handle>
struct GdiObjectDeleter {
  void operator()(Handle object) const { DeleteObject(object); }
};
template <typename Handle>
using UniqueGdiObject = std::unique_ptr<std::remove_pointer_t<Handle>, GdiObjectDeleter<Handle>>;

// COM on the calling thread as a single-threaded apartment, for as long as the object lives. Given
// back only when it was had: CoInitializeEx answered S_OK, or S_FALSE for a thread that had it
// already (each needs its CoUninitialize); a failure, such as a thread already in another apartment,
// leaves nothing to give back, and the owner is empty. Needs ole32.
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) {
      CoUninitialize();
    }
  }

  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  // Whether the thread is in the apartment.
  explicit operator bool() const { return SUCCEEDED(result_); }

 private:
  HRESULT result_;
};

// Selects |object| into |dc| for the owner's lifetime; a DC must not be deleted, nor an object
// deleted, while the object is selected.
class ScopedSelection {
 public:
  ScopedSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~ScopedSelection() { SelectObject(dc_, previous_); }
  ScopedSelection(const ScopedSelection&) = delete;
  ScopedSelection& operator=(const ScopedSelection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

#endif  // BASE_WIN_WIN32_OWNERS_H_
