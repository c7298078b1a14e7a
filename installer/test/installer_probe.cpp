// What the setup tests need to see from inside Windows, written as JSON to a file:
//
//   installer_probe state OUT.json [PROGRAM.exe]
//     the user's folders, the uninstall entries named TORQUENIX, the values of its uninstall key, the
//     Start menu and desktop shortcuts as IShellLinkW reads them back, and PROGRAM's version block;
//   installer_probe start-shortcut OUT.json LINK.lnk [REPORT] [--keep-running]
//     opens the shortcut (or any file) as the shell does (ShellExecuteExW), waits for the program's window to show
//     (the window of the program a launcher started, when the launcher ends first)
//     and, with REPORT, for the stand-in application's report there; then ends the program unless it
//     is to keep running;
//   installer_probe keys OUT.json SUBKEY...
//     each subkey of HKEY_CURRENT_USER with its values (the default value named ""), null when missing;
//   installer_probe wait-value OUT.json SUBKEY NAME TIMEOUT_MS
//     waits inside this one process, at most TIMEOUT_MS, until the value NAME is in SUBKEY of
//     HKEY_CURRENT_USER, then gives SUBKEY's values as "keys" does ("values", null when the key is
//     missing) and whether NAME came ("appeared"): one Wine start for a wait of a minute;
//   installer_probe stop OUT.json
//     ends the running program, as Task Manager's End task does, and waits until its mutex is gone;
//   installer_probe run OUT.json PROGRAM [TAIL [BUTTON]]
//     runs the command line "PROGRAM" TAIL exactly so (a setup reads /D= only unquoted) and gives its
//     exit code, null when it did not end in time (it is then terminated). With BUTTON (a dialog
//     control id such as 2, IDCANCEL), it also waits for the program's first message box, reads its
//     texts and answers it as a click on that button would.
//   installer_probe close OUT.json BUTTON [GATE]
//     asks the running program's window to close (WM_CLOSE, as the title bar's button does), reads the
//     texts of the question it shows, answers it with BUTTON (6, IDYES) and, for Yes, waits for the
//     process to end: its exit code and the milliseconds from the answer to its end. With GATE (a
//     file), it writes the question's texts there once the question shows, and answers only after the
//     file is gone, as a user who answers later;
//   installer_probe hold-mutex OUT.json GATE
//     opens the program's single-instance mutex, writes GATE, and keeps the mutex from going (it
//     stays, abandoned, after the program ends) until GATE is gone: as a start of the program that
//     comes at the instant the running copy ends;
//   installer_probe answers OUT.json [TIMEOUT_MS]
//     whether the running program's window is there, and whether it answers a message within
//     TIMEOUT_MS (a second unless told), and how fast;
//   installer_probe hold OUT.json FILE RELEASE
//     opens FILE for reading without write or delete sharing (as an antivirus scanning it does), writes
//     OUT.json, and keeps it open until the file RELEASE exists.
//
// Exit code 0 when OUT.json was written, 1 otherwise. On its error output it says when it starts and
// how it ends (OUT.json written, or why not), so that a harness tells a probe that never ran from one
// that failed.

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include <base_win/utf.h>
#include <base_win/win32_owners.h>
#include <torquenix/shared_names.h>

namespace {

using Microsoft::WRL::ComPtr;
using nlohmann::ordered_json;

constexpr wchar_t kUninstallRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kProductName[] = L"TORQUENIX";
constexpr wchar_t kShortcutName[] = L"TORQUENIX.lnk";
// How long the program gets to show its window, and the application to write its report.
constexpr DWORD kStartTimeoutMs = 90000;
constexpr DWORD kPollMs = 100;
// How long a program started with "run" gets to end.
constexpr DWORD kRunTimeoutMs = 150000;

// What the probe reports is compared with expected texts: a value that is not valid UTF-16 reads as a
// marker that matches none of them.
std::string Utf8(const std::wstring& text) {
  return Utf8FromUtf16(text).value_or("(not UTF-16)");
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
  const UniqueCoTaskMemory<wchar_t> owned(path);
  return SUCCEEDED(result) ? std::wstring(path) : std::wstring();
}

std::wstring EnvironmentValue(const wchar_t* name) {
  std::wstring value(32768, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
  return value;
}

UniqueRegistryKey OpenKey(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
  return UniqueRegistryKey(key);
}

// Every value of |key| with its type: strings as text, DWORDs as numbers.
ordered_json ValuesOf(HKEY key) {
  ordered_json values = ordered_json::object();
  for (DWORD index = 0;; ++index) {
    std::wstring name(16384, L'\0');
    DWORD name_length = static_cast<DWORD>(name.size());
    DWORD type = 0;
    std::vector<BYTE> data(65536);
    DWORD data_size = static_cast<DWORD>(data.size());
    if (RegEnumValueW(key, index, name.data(), &name_length, nullptr, &type, data.data(), &data_size) != ERROR_SUCCESS) break;
    name.resize(name_length);
    ordered_json entry;
    switch (type) {
      case REG_SZ:
      case REG_EXPAND_SZ: {
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data_size / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        entry = {{"type", type == REG_SZ ? "REG_SZ" : "REG_EXPAND_SZ"}, {"value", Utf8(text)}};
        break;
      }
      case REG_NONE:
        entry = {{"type", "REG_NONE"}, {"size", data_size}};
        break;
      case REG_DWORD: {
        DWORD number = 0;
        if (data_size == sizeof(number)) memcpy(&number, data.data(), sizeof(number));
        entry = {{"type", "REG_DWORD"}, {"value", number}};
        break;
      }
      default:
        entry = {{"type", std::to_string(type)}};
    }
    values[Utf8(name)] = entry;
  }
  return values;
}

std::optional<std::wstring> StringValue(HKEY key, const wchar_t* name) {
  std::wstring text(32768, L'\0');
  DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS) return std::nullopt;
  text.resize(size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

// The names of the uninstall entries whose DisplayName is the product's.
ordered_json ProductEntries() {
  ordered_json names = ordered_json::array();
  const UniqueRegistryKey root = OpenKey(kUninstallRoot);
  if (!root) return names;
  for (DWORD index = 0;; ++index) {
    std::wstring name(256, L'\0');
    DWORD length = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(root.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    name.resize(length);
    const UniqueRegistryKey entry = OpenKey(std::wstring(kUninstallRoot) + L"\\" + name);
    if (!entry) continue;
    const std::optional<std::wstring> display_name = StringValue(entry.get(), L"DisplayName");
    if (display_name && *display_name == kProductName) names.push_back(Utf8(name));
  }
  return names;
}

// A shortcut as IShellLinkW reads it back; null when the file is missing or unreadable.
ordered_json Shortcut(const std::wstring& path) {
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
  ComPtr<IShellLinkW> link;
  ComPtr<IPersistFile> file;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link))) ||
      FAILED(link.As(&file)) || FAILED(file->Load(path.c_str(), STGM_READ))) {
    return {{"error", "unreadable"}};
  }
  std::wstring target(MAX_PATH * 4, L'\0');
  std::wstring arguments(MAX_PATH * 4, L'\0');
  std::wstring directory(MAX_PATH * 4, L'\0');
  std::wstring icon(MAX_PATH * 4, L'\0');
  int icon_index = -1;
  const int size = MAX_PATH * 4;
  link->GetPath(target.data(), size, nullptr, SLGP_RAWPATH);
  link->GetArguments(arguments.data(), size);
  link->GetWorkingDirectory(directory.data(), size);
  link->GetIconLocation(icon.data(), size, &icon_index);
  for (std::wstring* text : {&target, &arguments, &directory, &icon}) text->resize(wcslen(text->c_str()));
  return {{"target", Utf8(target)},
          {"arguments", Utf8(arguments)},
          {"workingDirectory", Utf8(directory)},
          {"iconLocation", Utf8(icon)},
          {"iconIndex", icon_index}};
}

// The fixed file version and company name of |program|'s version block; null when it has none.
ordered_json VersionBlock(const std::wstring& program) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  if (size == 0) return nullptr;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(program.c_str(), 0, size, block.data())) return nullptr;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size)) return nullptr;
  ordered_json result = {{"fileVersion", std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                             std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                             std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                                             std::to_string(LOWORD(fixed->dwFileVersionLS))}};
  struct Translation {
    WORD language;
    WORD code_page;
  }* translation = nullptr;
  UINT translation_size = 0;
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &translation_size) &&
      translation_size >= sizeof(Translation)) {
    wchar_t query[64];
    swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\CompanyName", translation->language, translation->code_page);
    wchar_t* company = nullptr;
    UINT company_length = 0;
    if (VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&company), &company_length)) {
      result["companyName"] = Utf8(company);
    }
  }
  return result;
}

bool WriteJson(const std::wstring& path, const ordered_json& value) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary);
  out << value.dump(2) << '\n';
  out.close();
  if (!out) fwprintf(stderr, L"installer_probe: %ls could not be written\n", path.c_str());
  return static_cast<bool>(out);
}

int State(const std::wstring& out, const std::optional<std::wstring>& program) {
  const std::wstring programs = KnownFolder(FOLDERID_Programs);
  const std::wstring desktop = KnownFolder(FOLDERID_Desktop);
  const UniqueRegistryKey key = OpenKey(std::wstring(kUninstallRoot) + L"\\" + kProductName);
  ordered_json state = {
      {"localAppData", Utf8(EnvironmentValue(L"LOCALAPPDATA"))},
      {"programsFolder", Utf8(programs)},
      {"desktopFolder", Utf8(desktop)},
      {"productEntries", ProductEntries()},
      {"uninstallValues", key ? ValuesOf(key.get()) : ordered_json(nullptr)},
      {"shortcuts",
       {{"programs", Shortcut(programs + L"\\" + kShortcutName)}, {"desktop", Shortcut(desktop + L"\\" + kShortcutName)}}},
  };
  if (program) state["versionBlock"] = VersionBlock(*program);
  return WriteJson(out, state) ? 0 : 1;
}

int Keys(const std::wstring& out, const std::vector<std::wstring>& subkeys) {
  ordered_json keys = ordered_json::object();
  for (const std::wstring& subkey : subkeys) {
    const UniqueRegistryKey key = OpenKey(subkey);
    keys[Utf8(subkey)] = key ? ValuesOf(key.get()) : ordered_json(nullptr);
  }
  return WriteJson(out, keys) ? 0 : 1;
}

int WaitValue(const std::wstring& out, const std::wstring& subkey, const std::wstring& name, DWORD timeout_ms) {
  const auto present = [&] {
    const UniqueRegistryKey key = OpenKey(subkey);
    return key && RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  };
  bool appeared = present();
  for (DWORD waited = 0; !appeared && waited < timeout_ms; waited += kPollMs) {
    Sleep(kPollMs);
    appeared = present();
  }
  const UniqueRegistryKey key = OpenKey(subkey);
  return WriteJson(out, ordered_json{{"appeared", appeared}, {"values", key ? ValuesOf(key.get()) : ordered_json(nullptr)}})
             ? 0
             : 1;
}

struct WindowSearch {
  const wchar_t* class_name;
  DWORD process_id;
  bool or_its_child;
  HWND found;
};

// The process that started |process_id|, 0 when unknown.
DWORD ParentOf(DWORD process_id) {
  const UniqueKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == process_id) return entry.th32ParentProcessID;
  }
  return 0;
}

// A visible top-level window of |class_name|, of |process_id| unless that is 0 (any process), or with
// |or_its_child| of a process that |process_id| started (the program a launcher started).
HWND VisibleWindowOf(const wchar_t* class_name, DWORD process_id, bool or_its_child = false) {
  WindowSearch search{class_name, process_id, or_its_child, nullptr};
  EnumWindows(
      [](HWND window, LPARAM parameter) -> BOOL {
        auto* search = reinterpret_cast<WindowSearch*>(parameter);
        wchar_t class_name[256] = {};
        GetClassNameW(window, class_name, 256);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (wcscmp(class_name, search->class_name) == 0 && IsWindowVisible(window) &&
            (search->process_id == 0 || owner == search->process_id ||
             (search->or_its_child && ParentOf(owner) == search->process_id))) {
          search->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The program's window, of |process_id| (or of the program it started) when that is known.
HWND ProgramWindow(DWORD process_id) {
  return VisibleWindowOf(kWindowClassName, process_id, true);
}

std::optional<std::string> FileText(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Ends the process |owner| and waits until its single-instance mutex is gone (it lasts until the system
// has let go of the ended program), so that the next start is not taken for a second one. False when it
// could not be ended.
bool EndProgram(DWORD owner) {
  const UniqueKernelHandle target(owner ? OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, owner) : nullptr);
  bool ended = false;
  if (target) {
    TerminateProcess(target.get(), 0);
    ended = WaitForSingleObject(target.get(), kStartTimeoutMs) == WAIT_OBJECT_0;
  }
  for (DWORD waited = 0; waited < kStartTimeoutMs; waited += kPollMs) {
    const UniqueKernelHandle mutex(OpenMutexA(SYNCHRONIZE, FALSE, kSingleInstanceMutexName));
    if (!mutex) break;
    Sleep(kPollMs);
  }
  return ended;
}

int StartShortcut(const std::wstring& link, const std::wstring& out, const std::optional<std::wstring>& report,
                  bool keep_running) {
  SHELLEXECUTEINFOW execute{};
  execute.cbSize = sizeof(execute);
  execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  execute.lpFile = link.c_str();
  execute.nShow = SW_SHOWNORMAL;
  const bool started = ShellExecuteExW(&execute);
  const UniqueKernelHandle process(started ? execute.hProcess : nullptr);
  const DWORD process_id = process ? GetProcessId(process.get()) : 0;

  HWND window = nullptr;
  bool launched_by_ended_launcher = false;
  std::optional<std::string> report_text;
  for (DWORD waited = 0; started && waited < kStartTimeoutMs; waited += kPollMs) {
    if (!window) window = ProgramWindow(process_id);
    if (report && !report_text) {
      const std::optional<std::string> text = FileText(*report);
      if (text && !text->empty()) report_text = text;
    }
    if (window && (!report || report_text)) break;
    // A launcher ends once the program it started is under way; the program's window is then any
    // process's (the launcher's pid is gone from the list of parents).
    if (process && !launched_by_ended_launcher && WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) {
      DWORD code = 1;
      GetExitCodeProcess(process.get(), &code);
      if (code != 0) break;
      launched_by_ended_launcher = true;
    }
    if (launched_by_ended_launcher && !window) window = ProgramWindow(0);
    Sleep(kPollMs);
  }
  ordered_json result = {{"started", started}, {"processKnown", process != nullptr}, {"windowShown", window != nullptr}};
  if (report) {
    result["report"] = report_text ? ordered_json::parse(*report_text, nullptr, false) : ordered_json(nullptr);
  }
  if (!keep_running) {
    DWORD owner = process_id;
    if (window) GetWindowThreadProcessId(window, &owner);
    EndProgram(owner);
  }
  return WriteJson(out, result) ? 0 : 1;
}

int Stop(const std::wstring& out) {
  DWORD owner = 0;
  if (const HWND window = ProgramWindow(0)) GetWindowThreadProcessId(window, &owner);
  const bool stopped = owner != 0 && EndProgram(owner);
  return WriteJson(out, ordered_json{{"stopped", stopped}}) ? 0 : 1;
}

// A visible dialog box (a message box is one) of |process_id|.
HWND DialogBoxOf(DWORD process_id) {
  return VisibleWindowOf(L"#32770", process_id);
}

std::wstring WindowText(HWND window) {
  std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
  text.resize(GetWindowTextW(window, text.data(), static_cast<int>(text.size())));
  return text;
}

// The texts of |box|'s static controls: a message box's message among them.
ordered_json StaticTexts(HWND box) {
  ordered_json texts = ordered_json::array();
  EnumChildWindows(
      box,
      [](HWND child, LPARAM parameter) -> BOOL {
        wchar_t class_name[64] = {};
        GetClassNameW(child, class_name, 64);
        const std::wstring text = WindowText(child);
        if (_wcsicmp(class_name, L"Static") == 0 && !text.empty()) {
          reinterpret_cast<ordered_json*>(parameter)->push_back(Utf8(text));
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// Waits until |gate| is gone, at most kRunTimeoutMs; false when it stays.
bool WaitUntilGone(const std::wstring& gate) {
  for (DWORD waited = 0; waited < kRunTimeoutMs; waited += kPollMs) {
    if (GetFileAttributesW(gate.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    Sleep(kPollMs);
  }
  return false;
}

int Close(const std::wstring& out, int button, const std::optional<std::wstring>& gate) {
  ordered_json result = {{"box", nullptr}, {"exitCode", nullptr}, {"exitMs", nullptr}};
  DWORD owner = 0;
  const HWND window = ProgramWindow(0);
  if (window) GetWindowThreadProcessId(window, &owner);
  const UniqueKernelHandle process(owner ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, owner)
                                         : nullptr);
  if (!window || !process) return WriteJson(out, result) ? 0 : 1;
  PostMessageW(window, WM_CLOSE, 0, 0);
  for (DWORD waited = 0; waited < kStartTimeoutMs; waited += kPollMs) {
    if (const HWND box = DialogBoxOf(owner)) {
      result["box"] = {{"title", Utf8(WindowText(box))}, {"texts", StaticTexts(box)}};
      if (gate && (!WriteJson(*gate, result["box"]) || !WaitUntilGone(*gate))) break;
      const ULONGLONG answered = GetTickCount64();
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
      if (button == IDYES && WaitForSingleObject(process.get(), kRunTimeoutMs) == WAIT_OBJECT_0) {
        result["exitMs"] = GetTickCount64() - answered;
        DWORD code = 0;
        if (GetExitCodeProcess(process.get(), &code)) result["exitCode"] = code;
      }
      break;
    }
    Sleep(kPollMs);
  }
  return WriteJson(out, result) ? 0 : 1;
}

int HoldMutex(const std::wstring& out, const std::wstring& gate) {
  const UniqueKernelHandle mutex(OpenMutexA(SYNCHRONIZE, FALSE, kSingleInstanceMutexName));
  const bool held = mutex && WriteJson(gate, ordered_json{{"held", true}}) && WaitUntilGone(gate);
  return WriteJson(out, ordered_json{{"held", held}}) ? 0 : 1;
}

// Whether the program's window is there, and whether it answers a message within |timeout_ms|.
int Answers(const std::wstring& out, UINT timeout_ms) {
  ordered_json result = {{"window", false}, {"answered", false}, {"ms", nullptr}};
  if (const HWND window = ProgramWindow(0)) {
    result["window"] = true;
    const ULONGLONG asked = GetTickCount64();
    DWORD_PTR ignored = 0;
    if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeout_ms, &ignored)) {
      result["answered"] = true;
      result["ms"] = GetTickCount64() - asked;
    }
  }
  return WriteJson(out, result) ? 0 : 1;
}

int Run(const std::wstring& out, const std::wstring& program, const std::wstring& tail, std::optional<int> button) {
  std::wstring command_line = L"\"" + program + L"\"";
  if (!tail.empty()) command_line += L" " + tail;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION information{};
  ordered_json result = {{"exitCode", nullptr}};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &information)) {
    result["startError"] = GetLastError();
    return WriteJson(out, result) ? 0 : 1;
  }
  const UniqueKernelHandle process(information.hProcess);
  const UniqueKernelHandle thread(information.hThread);
  if (button) {
    result["box"] = nullptr;
    for (DWORD waited = 0; waited < kStartTimeoutMs; waited += kPollMs) {
      if (const HWND box = DialogBoxOf(information.dwProcessId)) {
        result["box"] = {{"title", Utf8(WindowText(box))}, {"texts", StaticTexts(box)}};
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(*button, BN_CLICKED), 0);
        break;
      }
      if (WaitForSingleObject(process.get(), kPollMs) == WAIT_OBJECT_0) break;
    }
  }
  DWORD code = 0;
  if (WaitForSingleObject(process.get(), kRunTimeoutMs) == WAIT_OBJECT_0 && GetExitCodeProcess(process.get(), &code)) {
    result["exitCode"] = code;
  } else {
    TerminateProcess(process.get(), 1);
  }
  return WriteJson(out, result) ? 0 : 1;
}

int Hold(const std::wstring& out, const std::wstring& file, const std::wstring& release) {
  const UniqueFileHandle held(
      CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!WriteJson(out, ordered_json{{"held", held != nullptr}, {"error", held ? 0 : GetLastError()}})) return 1;
  // Bounded like every program the tests start: the case releases it long before.
  for (DWORD waited = 0; held && waited < kRunTimeoutMs * 4; waited += kPollMs) {
    if (GetFileAttributesW(release.c_str()) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(kPollMs);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> arguments(argv + 1, argv + argc);
  const wchar_t* command = arguments.empty() ? L"" : arguments[0].c_str();
  // Unbuffered: the C runtime buffers an error output that is a file, and a probe that crashes or is
  // ended would lose its lines, and look as if it never started.
  setvbuf(stderr, nullptr, _IONBF, 0);
  fwprintf(stderr, L"installer_probe %ls: started\n", command);
  const ComApartment com;
  if (!com) {
    fwprintf(stderr, L"installer_probe %ls: no COM apartment (CoInitializeEx failed)\n", command);
    return 1;
  }
  int code = 1;
  if (arguments.size() >= 2 && arguments[0] == L"state") {
    code = State(arguments[1], arguments.size() >= 3 ? std::optional<std::wstring>(arguments[2]) : std::nullopt);
  } else if (arguments.size() >= 3 && arguments[0] == L"start-shortcut") {
    bool keep_running = false;
    std::optional<std::wstring> report;
    for (size_t index = 3; index < arguments.size(); ++index) {
      if (arguments[index] == L"--keep-running") {
        keep_running = true;
      } else {
        report = arguments[index];
      }
    }
    code = StartShortcut(arguments[2], arguments[1], report, keep_running);
  } else if (arguments.size() >= 2 && arguments[0] == L"keys") {
    code = Keys(arguments[1], std::vector<std::wstring>(arguments.begin() + 2, arguments.end()));
  } else if (arguments.size() == 5 && arguments[0] == L"wait-value") {
    code = WaitValue(arguments[1], arguments[2], arguments[3], static_cast<DWORD>(_wtoi(arguments[4].c_str())));
  } else if (arguments.size() == 2 && arguments[0] == L"stop") {
    code = Stop(arguments[1]);
  } else if ((arguments.size() == 3 || arguments.size() == 4) && arguments[0] == L"close") {
    code = Close(arguments[1], _wtoi(arguments[2].c_str()),
                 arguments.size() == 4 ? std::optional<std::wstring>(arguments[3]) : std::nullopt);
  } else if (arguments.size() == 3 && arguments[0] == L"hold-mutex") {
    code = HoldMutex(arguments[1], arguments[2]);
  } else if (arguments.size() == 4 && arguments[0] == L"hold") {
    code = Hold(arguments[1], arguments[2], arguments[3]);
  } else if ((arguments.size() == 2 || arguments.size() == 3) && arguments[0] == L"answers") {
    code = Answers(arguments[1], arguments.size() == 3 ? static_cast<UINT>(_wtoi(arguments[2].c_str())) : 1000);
  } else if (arguments.size() >= 3 && arguments[0] == L"run") {
    code = Run(arguments[1], arguments[2], arguments.size() >= 4 ? arguments[3] : std::wstring(),
               arguments.size() >= 5 ? std::optional<int>(_wtoi(arguments[4].c_str())) : std::nullopt);
  } else {
    fwprintf(stderr, L"usage: installer_probe state OUT.json [PROGRAM.exe]\n"
                     L"       installer_probe start-shortcut OUT.json LINK.lnk [REPORT] [--keep-running]\n"
                     L"       installer_probe keys OUT.json SUBKEY...\n"
                     L"       installer_probe wait-value OUT.json SUBKEY NAME TIMEOUT_MS\n"
                     L"       installer_probe stop OUT.json\n"
                     L"       installer_probe run OUT.json PROGRAM [TAIL [BUTTON]]\n"
                     L"       installer_probe close OUT.json BUTTON [GATE]\n"
                     L"       installer_probe hold-mutex OUT.json GATE\n"
                     L"       installer_probe answers OUT.json [TIMEOUT_MS]\n"
                     L"       installer_probe hold OUT.json FILE RELEASE\n");
  }
  fwprintf(stderr, L"installer_probe %ls: ended with %d\n", command, code);
  return code;
}
