// The simulated operating system that the native tests install: one
// platform::Os made of parts, one per area of the seam. Each part owns its
// state, its set-up and inspection members, and the Windows behaviours it
// enforces, which its header lists:
//   sim_registry.h     the registry
//   sim_conversions.h  the runtime's text conversions and largest buffer
//   sim_files.h        files, initialisation-file writes, short names
//   sim_processes.h    processes, waiting and the clock
//   sim_windows.h      windows, the focus and keystrokes
//   sim_session.h      the access token, the session's end, the message box
// SimOs itself decides nothing of Windows: every seam call (but TickCount,
// LargestBuffer, IsLeadByte and PathLength) is recorded in the call log,
// refused when a path in it is too long (sim_path_limits.h), failed when
// the fault injection says so, and otherwise handed to its part.
// The parts' set-up and inspection members are offered here as well, so
// that a test holds one object. A part that needs another is handed it as
// an argument, never keeps a pointer to it: the fault sweep copies a whole
// SimOs for every run.
#ifndef QVA_PLATFORM_SIM_SIM_OS_H_
#define QVA_PLATFORM_SIM_SIM_OS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/os.h"
#include "platform/sim/sim_conversions.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_names.h"
#include "platform/sim/sim_path_limits.h"
#include "platform/sim/sim_processes.h"
#include "platform/sim/sim_registry.h"
#include "platform/sim/sim_session.h"
#include "platform/sim/sim_windows.h"

namespace sim {

using platform::Handle;
using platform::HKey;
using platform::HWnd;

// One recorded call: the seam member's name and its arguments as text.
struct Call {
  std::string name;
  std::vector<std::string> args;
  std::uint64_t at_ms = 0;  // simulated clock when it was made
  std::string ToString() const;
};

class SimOs final : public platform::Os {
 public:
  // --- Set-up and inspection, forwarded to the parts ---------------------

  // Paths and names compare without case, as this lower-cases them.
  static std::string Lower(const std::string& text) { return sim::Lower(text); }

  // Registry (sim_registry.h). Paths are below a predefined root.
  using StoredValue = SimRegistry::StoredValue;
  void CreateKey(HKey root, const std::string& path) {
    registry_.CreateKey(root, path);
  }
  void PutValue(HKey root, const std::string& path, const std::string& name,
                std::uint32_t type, const std::string& bytes) {
    registry_.PutValue(root, path, name, type, bytes);
  }
  void PutString(HKey root, const std::string& path, const std::string& name,
                 const std::string& text) {
    registry_.PutString(root, path, name, text);
  }
  void ReportSize(HKey root, const std::string& path, const std::string& name,
                  std::uint32_t size) {
    registry_.ReportSize(root, path, name, size);
  }
  void DenyWrite(HKey root, const std::string& path) {
    registry_.DenyWrite(root, path);
  }
  bool HasKey(HKey root, const std::string& path) const {
    return registry_.HasKey(root, path);
  }
  std::optional<StoredValue> ValueOf(HKey root, const std::string& path,
                                     const std::string& name) const {
    return registry_.ValueOf(root, path, name);
  }
  std::size_t ValueCount(HKey root, const std::string& path) const {
    return registry_.ValueCount(root, path);
  }
  // Registry keys and kernel handles (processes, threads, access tokens)
  // the program still holds open.
  std::size_t open_keys() const { return registry_.open_keys(); }
  std::size_t open_handles() const {
    return processes_.open_handles() + session_.open_tokens();
  }

  // Conversions and memory (sim_conversions.h).
  // The ANSI code page, 1252 until set: 932 (Japanese) for double-byte
  // characters, in the conversions and in the file system's names alike.
  void SetAnsiCodePage(unsigned code_page) {
    conversions_.SetAnsiCodePage(code_page);
    files_.SetAnsiCodePage(code_page);
    limits_.SetAnsiCodePage(code_page);
  }
  void SetLargestBuffer(std::size_t bytes) {
    conversions_.SetLargestBuffer(bytes);
  }
  void SetDecimalSeparator(char separator) {
    conversions_.SetDecimalSeparator(separator);
  }

  // The staging program's machine and console (sim_session.h).
  void SetWindowsDirectory(const std::string& path) {
    session_.SetWindowsDirectory(path);
  }
  void SetModuleFileName(const std::string& path) {
    session_.SetModuleFileName(path);
  }
  // What the shell answers for the user's Startup folder, apart from the
  // registry's Shell Folders cache; none when empty.
  void SetStartupFolder(const std::string& path) {
    session_.SetStartupFolder(path);
  }
  void SetEnvironmentVariable(const std::string& name,
                              const std::string& value) {
    session_.SetEnvironmentVariable(name, value);
  }
  void SetCommandLine(const std::string& line) {
    session_.SetCommandLine(line);
  }
  const std::string& output() const { return session_.output(); }
  const std::string& errors() const { return session_.errors(); }

  // Files (sim_files.h).
  void PutFile(const std::string& path, SimFile file) {
    files_.PutFile(path, std::move(file));
  }
  std::optional<SimFile> FileAt(const std::string& path) const {
    return files_.FileAt(path);
  }
  std::optional<std::string> ProfileValue(const std::string& file,
                                          const std::string& section,
                                          const std::string& key) const {
    return files_.ProfileValue(file, section, key);
  }
  void SetShortPath(const std::string& long_path, const std::string& short_path) {
    files_.SetShortPath(long_path, short_path);
  }
  void SetDriveNotReady(const std::string& drive) {
    files_.SetDriveNotReady(drive);
  }
  // Every path of MAX_PATH characters or more, and every command line of
  // 32,767 or more, that reached a file or launch member, as "Member:
  // length". Such a call fails, as Windows refuses it; none should ever be
  // made.
  const std::vector<std::string>& overlong_paths() const {
    return limits_.overlong();
  }

  // Processes and the clock (sim_processes.h).
  using Launch = SimProcesses::Launch;
  void AddProgram(const std::string& path, Program program) {
    processes_.AddProgram(path, std::move(program));
  }
  const std::vector<Launch>& launches() const { return processes_.launches(); }
  std::optional<std::uint64_t> ClosedAt(Handle handle) const {
    return processes_.ClosedAt(handle);
  }
  bool IsRunning(std::uint32_t process_id) const {
    return processes_.IsRunning(process_id);
  }
  std::optional<std::uint64_t> EndedAt(std::uint32_t process_id) const {
    return processes_.EndedAt(process_id);
  }
  void SetTickBase(std::uint32_t tick) { processes_.SetTickBase(tick); }
  void SetLocalTimeBase(const platform::LocalTime& base) {
    processes_.SetLocalTimeBase(base);
  }
  std::uint64_t now_ms() const { return processes_.now_ms(); }
  void PostMessageAt(std::uint64_t at_ms) { processes_.PostMessageAt(at_ms); }
  void SetLateWake(std::uint64_t ms) { processes_.SetLateWake(ms); }
  void SetHangLimit(std::uint64_t ms) { processes_.SetHangLimit(ms); }

  // Windows and input (sim_windows.h).
  static constexpr HWnd kDesktop = SimWindows::kDesktop;
  HWnd AddWindow(const std::string& title, bool visible, HWnd parent = 0) {
    return windows_.AddWindow(title, visible, parent);
  }
  void SetForeground(HWnd window) { windows_.SetForeground(window); }
  void ReportTitleCount(HWnd window, int count) {
    windows_.ReportTitleCount(window, count);
  }
  void ShowWindowLater(HWnd window, std::uint64_t at_ms) {
    windows_.ShowWindowLater(window, at_ms);
  }
  void LoopZOrderAt(HWnd from, HWnd to, std::uint64_t at_ms) {
    windows_.LoopZOrderAt(from, to, at_ms);
    windows_.ShowDue(processes_.now_ms());
  }
  void FocusAfterKeys(const std::string& keys, HWnd window) {
    windows_.FocusAfterKeys(keys, window);
  }
  const std::vector<Keystrokes>& keystrokes() const {
    return windows_.keystrokes();
  }

  // Session (sim_session.h).
  static constexpr platform::Luid kShutdownLuid = SimSession::kShutdownLuid;
  void SetShutdownPrivilegeHeld(bool held) {
    session_.SetShutdownPrivilegeHeld(held);
  }
  void SetWithoutTokens() { session_.SetWithoutTokens(); }
  // Its family also decides how a path's length is measured.
  void SetVersion(const platform::OsVersion& version) {
    session_.SetVersion(version);
    limits_.SetNtFamily(version.nt_family);
  }
  void SetUiLanguage(std::optional<std::uint16_t> language) {
    session_.SetUiLanguage(language);
  }
  // Windows 98 (4.10.2222, its build number's high word repeating the
  // version, as 98 gives it) with the rules of that family where the
  // simulation knows them to differ: no access tokens, a deleted registry
  // key takes its subkeys with it, no GetUserDefaultUILanguage, and a
  // path's length measured in bytes.
  void SetWindows9x(
      const platform::OsVersion& version = {4, 10, 0x040A08AE, false}) {
    SetVersion(version);
    session_.SetWithoutTokens();
    session_.SetUiLanguage(std::nullopt);
    registry_.SetDeletesSubkeys();
  }
  std::optional<std::uint32_t> session_end() const {
    return session_.session_end();
  }

  // --- The call log and the fault injection ------------------------------

  // Makes a seam member fail with `code` (registry members) or false/0
  // (others): every call when `occurrence` is 0, otherwise only the
  // occurrence-th call, counted from 1.
  void FailCall(const std::string& name, long code = 5, int occurrence = 0);

  // Makes exactly the `index`-th call overall fail (counted from 1 over every
  // recorded call, whatever its name), the way that call fails on Windows:
  // registry members, GetFileAttributesA and SetFileAttributesA return `registry_code` (the
  // caller picks one the call really gives) and change nothing; RegCloseKey
  // leaves the key open;
  // DeleteFileA, FileExists, ReadFileTail, AppendLines,
  // WritePrivateProfileStringA (and its flush), CreateProcessA, CloseHandle,
  // SendKeys, SetWindowTextA, ShowWindow, GetExitCodeProcess, GetVersionExA,
  // GetUserDefaultUILanguage (as where the call is not there to be found),
  // GetStartupFolder (the shell names no folder), ExpandEnvironmentStringsA
  // and the token calls return false and change nothing; ExitWindowsEx returns
  // `registry_code`, or ERROR_PRIVILEGE_NOT_HELD (1314) for 0, and Windows
  // stays up; WaitForProcessOrMessage returns kFailed at once;
  // HasProcessEnded returns true, as a failed zero wait reads; GetWindow,
  // GetWindowTextA, GetForegroundWindow and GetWindowProcessId return 0;
  // IsWindowVisible false; TextToDecimal and TextToBool false; MessageBoxA
  // shows no box. Called again with another index, that call fails too.
  void FailCallAt(std::size_t index, long registry_code);
  // False for the members that have no failure to give: GetDesktopWindow,
  // GetCurrentProcess, ProcessPendingMessages, Sleep, GetLocalTime and
  // GetCommandLineA. The staging program's other members fail as the
  // rest do: false, nothing changed.
  static bool CanFail(const std::string& name);
  // Every call made so far, also those no longer kept in calls().
  std::size_t calls_made() const { return calls_made_; }
  // Only the first `limit` calls are kept in calls(); later ones are still
  // made, counted, observed and failable. Keeps a day of polling small.
  void SetLogLimit(std::size_t limit) { log_limit_ = limit; }
  // Beyond `limit` calls the program is taken to loop without progress and
  // the process aborts with the last call, so a test never spins for ever.
  void SetCallLimit(std::size_t limit) { call_limit_ = limit; }
  // Sees every call of the given names as it is made, before it takes
  // effect.
  void ObserveCalls(std::set<std::string> names,
                    std::function<void(const Call&)> observer) {
    observed_ = std::move(names);
    observer_ = std::move(observer);
  }

  // What a power cut or a killed session leaves: the registry, the files
  // and the initialisation-file writes.
  struct PersistentState {
    std::size_t after_call = 0;  // how many calls had been made
    // Lower-case key path -> lower-case value name -> value.
    SimRegistry::Contents keys;
    std::map<std::string, SimFile> files;    // by lower-case path
    std::map<std::string, std::string> profile;  // "file|section|key" lower
  };
  PersistentState State() const;
  // When on, the state is taken after every call that changed it; the
  // calls in between leave the same state behind.
  void KeepSnapshots(bool on) { keep_snapshots_ = on; }
  const std::vector<PersistentState>& snapshots() const { return snapshots_; }

  const std::vector<Call>& calls() const { return calls_; }
  // The recorded calls of the given names (all when empty), as text.
  std::vector<std::string> Log(const std::set<std::string>& names = {}) const;
  std::size_t CountCalls(const std::string& name) const;

  // --- The seam ---------------------------------------------------------
  long RegOpenKeyEx(HKey root, const std::string& sub_key,
                    std::uint32_t options, std::uint32_t access,
                    HKey* key) override;
  long RegQueryValueEx(HKey key, const std::string& name, std::uint32_t* type,
                       void* data, std::uint32_t* size) override;
  long RegCreateKeyEx(HKey root, const std::string& sub_key,
                      std::uint32_t options, std::uint32_t access, HKey* key,
                      std::uint32_t* disposition) override;
  long RegSetValueEx(HKey key, const std::string& name, std::uint32_t type,
                     const void* data, std::uint32_t size) override;
  long RegDeleteKey(HKey root, const std::string& sub_key) override;
  long RegDeleteValue(HKey key, const std::string& name) override;
  long RegCloseKey(HKey key) override;
  bool TextToDecimal(const std::string& text,
                     std::int64_t* ten_thousandths) override;
  bool TextToBool(const std::string& text, std::int16_t* value) override;
  bool DecimalToText(std::int64_t ten_thousandths,
                     std::string* text) override;
  bool IsLeadByte(unsigned char byte) override;
  std::size_t PathLength(const std::string& path) override;
  std::size_t LargestBuffer() override;
  bool DeleteFile(const std::string& path) override;
  long SetFileAttributes(const std::string& path,
                         std::uint32_t attributes) override;
  long GetFileAttributes(const std::string& path,
                         std::uint32_t* attributes) override;
  bool FileExists(const std::string& path) override;
  bool ReadFileTail(const std::string& path, std::size_t count,
                    std::string* tail) override;
  bool AppendLines(const std::string& path,
                   const std::vector<std::string>& lines) override;
  bool WritePrivateProfileString(const std::string& section,
                                 const std::string& key,
                                 const std::string& value,
                                 const std::string& file) override;
  bool FlushPrivateProfile(const std::string& file) override;
  bool GetShortPathName(const std::string& long_path,
                        std::string* short_path) override;
  bool CreateProcess(const std::string& command_line, int show,
                     platform::LaunchedProcess* out) override;
  bool CloseHandle(Handle handle) override;
  platform::WaitResult WaitForProcessOrMessage(
      Handle process, std::uint32_t timeout_ms) override;
  bool HasProcessEnded(Handle process) override;
  bool GetExitCodeProcess(Handle process, std::uint32_t* code) override;
  platform::LocalTime GetLocalTime() override;
  void ProcessPendingMessages() override;
  std::uint32_t TickCount() override;
  void Sleep(std::uint32_t milliseconds) override;
  HWnd GetDesktopWindow() override;
  HWnd GetWindow(HWnd window, std::uint32_t command) override;
  int GetWindowText(HWnd window, char* buffer, int max_count) override;
  bool SetWindowText(HWnd window, const std::string& text) override;
  bool IsWindowVisible(HWnd window) override;
  bool ShowWindow(HWnd window, int show) override;
  HWnd GetForegroundWindow() override;
  std::uint32_t GetWindowProcessId(HWnd window) override;
  bool SendKeys(const std::string& keys) override;
  bool GetVersionEx(platform::OsVersion* version) override;
  bool GetUserDefaultUILanguage(std::uint16_t* language) override;
  Handle GetCurrentProcess() override;
  bool OpenProcessToken(Handle process, std::uint32_t access,
                        Handle* token) override;
  bool LookupPrivilegeValue(const std::string& system_name,
                            const std::string& name,
                            platform::Luid* luid) override;
  bool AdjustTokenPrivileges(Handle token, bool disable_all,
                             const platform::TokenPrivileges1* new_state,
                             std::uint32_t buffer_length,
                             platform::TokenPrivileges1* previous_state,
                             std::uint32_t* return_length) override;
  long ExitWindowsEx(std::uint32_t flags, std::uint32_t reserved) override;
  void MessageBox(const std::string& text, const std::string& caption,
                  std::uint32_t style) override;
  bool GetStartupFolder(std::string* path) override;
  bool ExpandEnvironmentStrings(const std::string& text,
                                std::string* expanded) override;
  bool GetWindowsDirectory(std::string* path) override;
  bool GetModuleFileName(std::string* path) override;
  bool CreateShortcut(const std::string& link, const std::string& target,
                      const std::string& working_folder) override;
  std::string GetCommandLine() override;
  bool WriteOutput(const std::string& text) override;
  bool WriteError(const std::string& text) override;

 private:
  // A seam member begins with these, in this order: Record; Refuses of
  // limits_ for each path it takes; Injected, unless it has no failure to
  // give. CreateProcessA's program paths are the one exception: they come
  // out of the command line only as the process part looks for the
  // program, so that part checks them, after Injected. A call past the log limit that no one observes is only counted,
  // so its record is never built.
  void Record(const std::string& name, std::initializer_list<std::string> args);
  void Record(const std::string& name, std::vector<std::string> args);
  bool Counted(const std::string& name);
  void Keep(Call call);
  // The failure injected for this call, if any.
  std::optional<long> Injected(const std::string& name);
  // After a member that may change what a power cut leaves: the snapshot,
  // when it did.
  void SnapshotIfChanged();

  // The parts.
  SimRegistry registry_;
  SimConversions conversions_;
  SimFiles files_;
  PathLimits limits_;
  SimProcesses processes_;
  SimWindows windows_;
  SimSession session_;

  // The call log.
  std::vector<Call> calls_;
  std::size_t calls_made_ = 0;
  std::size_t log_limit_ = static_cast<std::size_t>(-1);
  std::size_t call_limit_ = static_cast<std::size_t>(-1);
  std::set<std::string> observed_;
  std::function<void(const Call&)> observer_;
  bool keep_snapshots_ = false;
  std::vector<PersistentState> snapshots_;
  std::size_t changes_seen_ = 0;  // the parts' changes as of the last snapshot

  // The fault injection.
  std::map<std::string, std::map<int, long>> failures_;  // name -> occurrence
  std::map<std::string, int> call_counts_;
  std::map<std::size_t, long> fail_at_calls_;  // call index -> code
  std::size_t fail_at_ = 0;  // the first of them, 0: none
  long fail_at_code_ = 0;
  bool failing_now_ = false;
};

}  // namespace sim

#endif  // QVA_PLATFORM_SIM_SIM_OS_H_
