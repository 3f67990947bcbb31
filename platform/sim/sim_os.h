// An in-process simulation of the operating system as this program uses it,
// for native tests: a registry tree with typed values and access rights,
// files, processes with scripted run time, top-level windows in z-order with
// focus, keystrokes, a settable clock, the message box, the process's access
// token and the session's end.
// Every call through the seam is recorded, so tests can assert order and
// arguments; any call can be made to fail.
#ifndef QVA_PLATFORM_SIM_SIM_OS_H_
#define QVA_PLATFORM_SIM_SIM_OS_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/os.h"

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

// What a simulated program does once launched. Times are from its launch.
struct Program {
  std::int64_t run_ms = 0;  // negative: runs until the test ends
  std::uint32_t exit_code = 0;
  // A top-level window the program shows; negative: none.
  std::int64_t window_after_ms = -1;
  std::string window_title = "Console";
  bool takes_focus = true;
  // Keystroke groups that start its work, in order; once all have reached
  // its window, a visible top-level window `completion_title` shows
  // `completion_after_ms` later (negative: never).
  std::vector<std::string> start_keys;
  std::int64_t completion_after_ms = -1;
  std::string completion_title;
};

struct Keystrokes {
  std::string keys;
  HWnd window = 0;          // the focus window that received them
  std::uint32_t process = 0;  // its process id; 0 for windows of the test
};

struct SimFile {
  std::string content;
  bool hidden = false;
  bool system = false;
  // DeleteFileA refuses it until SetFileAttributesA has cleared it.
  bool read_only = false;
  bool directory = false;
  // Open in another program that does not share deletion: DeleteFileA
  // refuses it, SetFileAttributesA does not.
  bool locked = false;
};

class SimOs final : public platform::Os {
 public:
  SimOs();
  ~SimOs();

  // --- Set-up and inspection -------------------------------------------

  // Paths and names compare without case, as this lower-cases them.
  static std::string Lower(const std::string& text);

  // Registry. Paths are below a predefined root; names compare without case.
  void CreateKey(HKey root, const std::string& path);
  void PutValue(HKey root, const std::string& path, const std::string& name,
                std::uint32_t type, const std::string& bytes);
  // A REG_SZ as the main application stores it: the text and one NUL.
  void PutString(HKey root, const std::string& path, const std::string& name,
                 const std::string& text);
  // The first, size-only query of this value reports `size` instead.
  void ReportSize(HKey root, const std::string& path, const std::string& name,
                  std::uint32_t size);
  // At or below `path`, opening with any right beyond reading (KEY_READ),
  // creating, setting and deleting are refused with ERROR_ACCESS_DENIED.
  // Everywhere, a value is read only through a key opened with the right
  // to query it.
  void DenyWrite(HKey root, const std::string& path);
  bool HasKey(HKey root, const std::string& path) const;
  struct StoredValue {
    std::uint32_t type = 0;
    std::string bytes;
  };
  std::optional<StoredValue> ValueOf(HKey root, const std::string& path,
                                     const std::string& name) const;
  std::size_t ValueCount(HKey root, const std::string& path) const;
  // Registry keys and kernel handles (processes, threads, access tokens)
  // the program still holds open.
  std::size_t open_keys() const { return open_keys_.size(); }
  std::size_t open_handles() const {
    return open_handles_.size() + tokens_.size();
  }

  // Makes a seam member fail with `code` (registry members) or false/0
  // (others): every call when `occurrence` is 0, otherwise only the
  // occurrence-th call, counted from 1.
  void FailCall(const std::string& name, long code = 5, int occurrence = 0);

  // The largest buffer, as the 32-bit build's runtime has it (1 GiB - 1);
  // by default the native runtime's own.
  void SetLargestBuffer(std::size_t bytes) { largest_buffer_ = bytes; }

  // Locale used by the text conversions.
  void SetDecimalSeparator(char separator) { decimal_separator_ = separator; }

  // Files. Paths compare without case.
  void PutFile(const std::string& path, SimFile file);
  std::optional<SimFile> FileAt(const std::string& path) const;
  // The [section] key=value writes that reached an initialisation file.
  std::optional<std::string> ProfileValue(const std::string& file,
                                          const std::string& section,
                                          const std::string& key) const;

  // The short (8.3) path that GetShortPathName gives for `long_path`; a path
  // without one makes it fail, as for a path that does not exist.
  void SetShortPath(const std::string& long_path, const std::string& short_path) {
    short_paths_[Lower(long_path)] = short_path;
  }
  // Every path of MAX_PATH characters or more, and every command line over
  // 32,767, that reached a file or launch member, as "Member: length". Such
  // a call fails, as Windows refuses it; none should ever be made.
  const std::vector<std::string>& overlong_paths() const {
    return overlong_paths_;
  }

  // Programs that a launch can start, by full path.
  void AddProgram(const std::string& path, Program program);
  // Command lines launched, in order, with their show state.
  struct Launch {
    std::string command_line;
    int show = 0;
    std::string program;  // the program the launch resolved to
    std::uint32_t id = 0;
    std::uint64_t at_ms = 0;
    Handle process_handle = 0;
    Handle thread_handle = 0;
  };
  const std::vector<Launch>& launches() const { return launches_; }
  // When the program closed `handle`; none while it is open or was never
  // handed out.
  std::optional<std::uint64_t> ClosedAt(Handle handle) const {
    const auto it = closed_at_.find(handle);
    if (it == closed_at_.end()) return std::nullopt;
    return it->second;
  }
  bool IsRunning(std::uint32_t process_id) const;
  std::optional<std::uint64_t> EndedAt(std::uint32_t process_id) const;

  // Windows of the test itself (process 0), placed on top of the z-order.
  HWnd AddWindow(const std::string& title, bool visible, HWnd parent = 0);
  void SetForeground(HWnd window) { foreground_ = window; }
  // A misbehaving window: its title query copies as usual but returns
  // `count` as the number of characters copied.
  void ReportTitleCount(HWnd window, int count) { title_counts_[window] = count; }
  void ShowWindowLater(HWnd window, std::uint64_t at_ms);
  // Once keystrokes `keys` have been sent, `window` takes the focus.
  void FocusAfterKeys(const std::string& keys, HWnd window) {
    focus_after_keys_[keys] = window;
  }
  const std::vector<Keystrokes>& keystrokes() const { return keystrokes_; }

  // Clock. The tick count starts at `tick` (to test its wrap).
  void SetTickBase(std::uint32_t tick) { tick_base_ = tick; }
  std::uint64_t now_ms() const { return now_ms_; }
  // A window message for this thread arrives at `at_ms`.
  void PostMessageAt(std::uint64_t at_ms) { messages_.insert(at_ms); }
  // A wait that times out wakes this much after its time, as a coarse
  // system timer makes it.
  void SetLateWake(std::uint64_t ms) { late_wake_ms_ = ms; }
  // Beyond this the simulated program is taken to hang and the process
  // aborts, so a test never waits for ever.
  void SetHangLimit(std::uint64_t ms) { hang_limit_ms_ = ms; }

  // Session. As on Windows NT, the account holds the shutdown privilege but
  // its process token has it disabled: ExitWindowsEx is refused until
  // AdjustTokenPrivileges has enabled it through a token of the own process
  // opened for TOKEN_ADJUST_PRIVILEGES.
  // An account that does not hold the privilege: it cannot be enabled.
  void SetShutdownPrivilegeHeld(bool held) { privilege_held_ = held; }
  // A system without access tokens, as Windows 98/ME: the token functions
  // fail, and ExitWindowsEx needs no privilege.
  void SetWithoutTokens() { without_tokens_ = true; }
  // The flags of the ExitWindowsEx call that ended the session; none while
  // Windows runs on.
  std::optional<std::uint32_t> session_end() const { return session_end_; }

  // --- Fault sweep ------------------------------------------------------
  // Makes exactly the `index`-th call overall fail (counted from 1 over every
  // recorded call, whatever its name), the way that call fails on Windows:
  // registry members and SetFileAttributesA return `registry_code` (the
  // caller picks one the call really gives) and change nothing; RegCloseKey
  // leaves the key open;
  // DeleteFileA, FileExists, ReadFileTail, AppendLines,
  // WritePrivateProfileStringA (and its flush), CreateProcessA, CloseHandle,
  // SendKeys, SetWindowTextA, ShowWindow and the token calls return false and
  // change nothing; ExitWindowsEx returns false and Windows stays up;
  // WaitForProcessOrMessage returns kFailed at once; HasProcessEnded returns
  // true, as a failed zero wait reads; GetWindow, GetWindowTextA,
  // GetForegroundWindow and GetWindowProcessId return 0; IsWindowVisible
  // false; TextToDecimal and TextToBool false; MessageBoxA shows no box.
  void FailCallAt(std::size_t index, long registry_code);
  // False for the members that have no failure to give: GetDesktopWindow,
  // GetCurrentProcess, ProcessPendingMessages and Sleep.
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
    std::map<std::string, std::map<std::string, std::pair<std::uint32_t, std::string>>>
        keys;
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
  long RegCloseKey(HKey key) override;
  bool TextToDecimal(const std::string& text,
                     std::int64_t* ten_thousandths) override;
  bool TextToBool(const std::string& text, std::int16_t* value) override;
  std::size_t LargestBuffer() override;
  bool DeleteFile(const std::string& path) override;
  long SetFileAttributes(const std::string& path,
                         std::uint32_t attributes) override;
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
  bool ExitWindowsEx(std::uint32_t flags, std::uint32_t reserved) override;
  void MessageBox(const std::string& text, const std::string& caption,
                  std::uint32_t style) override;

  static constexpr HWnd kDesktop = 0x10010;
  static constexpr platform::Luid kShutdownLuid = {0x13, 0};

 private:
  struct Value {
    std::string name;
    std::uint32_t type = 0;
    std::string bytes;
    std::optional<std::uint32_t> reported_size;
  };
  struct Key {
    std::map<std::string, Value> values;  // by lower-case name
  };
  struct OpenKey {
    std::string path;  // lower-case full path
    std::uint32_t access = 0;
  };
  struct Process {
    std::uint32_t id = 0;
    std::string program;
    Program script;
    std::uint64_t started_ms = 0;
    std::optional<std::uint64_t> ended_ms;
    bool window_shown = false;
    std::size_t keys_matched = 0;
    std::optional<std::uint64_t> completion_at_ms;
    bool completion_shown = false;
  };
  struct SimWindow {
    HWnd handle = 0;
    std::string title;
    bool visible = false;
    HWnd parent = 0;
    std::uint32_t process = 0;
  };

  // A call past the log limit that no one observes is only counted, so
  // its record is never built.
  void Record(const std::string& name, std::initializer_list<std::string> args);
  void Record(const std::string& name, std::vector<std::string> args);
  bool Counted(const std::string& name);
  void Keep(Call call);
  // The persistent state has just changed.
  void Changed();
  // Records `path` when it is too long for `member`; true then.
  bool Overlong(const std::string& member, const std::string& path,
                std::size_t limit = platform::kMaxPath - 1);
  // The failure injected for this call, if any.
  std::optional<long> Injected(const std::string& name);

  static std::string RootName(HKey root);
  std::string FullPath(HKey root, const std::string& sub_key) const;
  bool WriteDenied(const std::string& full_path) const;

  void AdvanceTo(std::uint64_t target_ms);
  std::optional<std::uint64_t> NextEventAfter(std::uint64_t ms) const;
  void ApplyEvents();
  HWnd NewWindow(const std::string& title, bool visible, HWnd parent,
                 std::uint32_t process);
  Process* ProcessByHandle(Handle handle);
  const Process* ProcessById(std::uint32_t id) const;
  SimWindow* FindWindow(HWnd window);

  std::vector<Call> calls_;
  std::map<std::string, std::map<int, long>> failures_;  // name -> occurrence
  std::map<std::string, int> call_counts_;
  std::size_t calls_made_ = 0;
  std::size_t fail_at_ = 0;  // 0: none
  long fail_at_code_ = 0;
  bool failing_now_ = false;
  std::size_t log_limit_ = static_cast<std::size_t>(-1);
  std::size_t call_limit_ = static_cast<std::size_t>(-1);
  std::set<std::string> observed_;
  std::function<void(const Call&)> observer_;
  bool keep_snapshots_ = false;
  std::vector<PersistentState> snapshots_;

  std::map<std::string, Key> keys_;  // by lower-case full path
  std::set<std::string> write_denied_;
  std::map<HKey, OpenKey> open_keys_;
  HKey next_key_ = 0x1000;

  char decimal_separator_ = '.';
  std::size_t largest_buffer_;

  std::map<std::string, SimFile> files_;
  std::map<std::string, std::string> profile_;  // "file|section|key" lower
  std::map<std::string, std::string> short_paths_;  // by lower-case long path
  std::vector<std::string> overlong_paths_;

  std::map<std::string, Program> programs_;  // by lower-case path
  std::vector<Process> processes_;
  std::vector<Launch> launches_;
  std::map<Handle, std::uint32_t> open_handles_;  // handle -> process id
  std::map<Handle, std::uint64_t> closed_at_;
  Handle next_handle_ = 0x2000;
  std::uint32_t next_process_id_ = 0x100;

  std::vector<SimWindow> windows_;  // z-order, top first
  std::map<HWnd, std::uint64_t> show_later_;
  std::map<HWnd, int> title_counts_;
  HWnd next_window_ = 0x20000;
  HWnd foreground_ = 0;
  std::map<std::string, HWnd> focus_after_keys_;
  std::vector<Keystrokes> keystrokes_;

  std::uint64_t now_ms_ = 0;
  std::uint32_t tick_base_ = 0;
  std::set<std::uint64_t> messages_;
  bool message_pending_ = false;
  std::uint64_t late_wake_ms_ = 0;
  std::uint64_t hang_limit_ms_ = std::uint64_t{100} * 24 * 60 * 60 * 1000;

  std::map<Handle, std::uint32_t> tokens_;  // open token -> granted access
  bool without_tokens_ = false;
  bool privilege_held_ = true;
  bool privilege_enabled_ = false;
  std::optional<std::uint32_t> session_end_;
};

}  // namespace sim

#endif  // QVA_PLATFORM_SIM_SIM_OS_H_
