#include "platform/sim/sim_os.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

// What GetFileAttributesA and SetFileAttributesA say of a path too long
// for them.
constexpr long kErrorFilenameExcedRange = 206;

// Visible quoting for logged text, so that "" and embedded NULs show.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // NUL alone is rewritten; quotes and backslashes pass as they are, so a path reads in the log
    // as the program gave it. The four bytes a, b, NUL, c come out as "ab\0c", and an empty text
    // as a pair of quotes.
    if (c == '\0') {
      out += "\\0";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string WindowName(HWnd window) {
  // The cast keeps the text to eight hex digits at most: a value of -1 reads 0xFFFFFFFF, where
  // widening it straight to the 64 bits that Hex takes would give sixteen digits.
  return Hex(static_cast<std::uint32_t>(window));
}


}  // namespace

// --- The seam: registry -----------------------------------------------------

long SimOs::RegOpenKeyEx(HKey root, const std::string& sub_key,
                         std::uint32_t options, std::uint32_t access,
                         HKey* key) {
  // Options go into the log in decimal and the access mask in hex, so a test that compares log
  // lines must write them that way: options 0 and access 0x20019 read "0" and "0x20019".
  Record("RegOpenKeyExA", {SimRegistry::RootName(root), Quote(sub_key),
                           std::to_string(options), Hex(access)});
  // The condition asks whether a failure is there, not what its code is: an injected code of 0
  // ends the call here too, and is returned as 0.
  if (const auto failure = Injected("RegOpenKeyExA")) return *failure;
  // No snapshot follows, since opening a key gives out a handle and leaves the stored keys and
  // values alone.
  return registry_.RegOpenKeyEx(root, sub_key, options, access, key);
}

long SimOs::RegQueryValueEx(HKey key, const std::string& name,
                            std::uint32_t* type, void* data,
                            std::uint32_t* size) {
  // The size is read here, before the registry part can write the actual size over it, so the log
  // shows what the caller offered. It must therefore point to a value even when the call is about
  // to fail. The data pointer is logged as NULL or "buffer" rather than as an address, which would
  // differ from run to run.
  Record("RegQueryValueExA",
         {Hex(key), Quote(name), data == nullptr ? "NULL" : "buffer",
          std::to_string(*size)});
  if (const auto failure = Injected("RegQueryValueExA")) return *failure;
  return registry_.RegQueryValueEx(key, name, type, data, size);
}

long SimOs::RegCreateKeyEx(HKey root, const std::string& sub_key,
                           std::uint32_t options, std::uint32_t access,
                           HKey* key, std::uint32_t* disposition) {
  Record("RegCreateKeyExA", {SimRegistry::RootName(root), Quote(sub_key),
                             std::to_string(options), Hex(access)});
  if (const auto failure = Injected("RegCreateKeyExA")) return *failure;
  // The result is held back because the snapshot has to come after the change and before the
  // return. It is asked for whatever the result, as the count of changes, not the return code,
  // decides whether one is taken.
  const long result =
      registry_.RegCreateKeyEx(root, sub_key, options, access, key, disposition);
  SnapshotIfChanged();
  return result;
}

long SimOs::RegSetValueEx(HKey key, const std::string& name,
                          std::uint32_t type, const void* data,
                          std::uint32_t size) {
  // Built from pointer and size, not as a C string, so that NULs inside or at the end of the value
  // survive: "ab" stored with its terminator has size 3 and is logged as "ab\0". The copy is made
  // before any failure is injected, so the data must be readable for its full size even in a call
  // that will fail.
  const std::string bytes(static_cast<const char*>(data), size);
  Record("RegSetValueExA",
         {Hex(key), Quote(name), std::to_string(type), Quote(bytes),
          std::to_string(size)});
  if (const auto failure = Injected("RegSetValueExA")) return *failure;
  const long result = registry_.RegSetValueEx(key, name, type, data, size);
  SnapshotIfChanged();
  return result;
}

long SimOs::RegDeleteKey(HKey root, const std::string& sub_key) {
  Record("RegDeleteKeyA", {SimRegistry::RootName(root), Quote(sub_key)});
  if (const auto failure = Injected("RegDeleteKeyA")) return *failure;
  // Where the registry is set to delete subkeys along with their key, the whole tree goes within
  // this one call. The snapshot comes after it, so no snapshot shows a tree half deleted.
  const long result = registry_.RegDeleteKey(root, sub_key);
  SnapshotIfChanged();
  return result;
}

long SimOs::RegDeleteValue(HKey key, const std::string& name) {
  Record("RegDeleteValueA", {Hex(key), Quote(name)});
  if (const auto failure = Injected("RegDeleteValueA")) return *failure;
  const long result = registry_.RegDeleteValue(key, name);
  SnapshotIfChanged();
  return result;
}

long SimOs::RegCloseKey(HKey key) {
  Record("RegCloseKey", {Hex(key)});
  // An injected failure returns before the registry part sees the handle, so the key still counts
  // in open_keys() and a test for leaked keys will report it.
  if (const auto failure = Injected("RegCloseKey")) return *failure;
  return registry_.RegCloseKey(key);
}

// --- The seam: conversions and memory ---------------------------------------

bool SimOs::TextToDecimal(const std::string& text,
                          std::int64_t* ten_thousandths) {
  Record("TextToDecimal", {Quote(text)});
  // Members that return bool use just the presence of a failure and drop its code. The output is
  // not written in that case, so the caller's variable keeps its former value.
  if (Injected("TextToDecimal")) return false;
  return conversions_.TextToDecimal(text, ten_thousandths);
}

bool SimOs::TextToBool(const std::string& text, std::int16_t* value) {
  Record("TextToBool", {Quote(text)});
  if (Injected("TextToBool")) return false;
  return conversions_.TextToBool(text, value);
}

bool SimOs::DecimalToText(std::int64_t ten_thousandths, std::string* text) {
  // The amount is logged as the raw integer it arrives as: 12.5 is passed as 125000 and reads
  // "125000", whatever decimal separator is set.
  Record("DecimalToText", {std::to_string(ten_thousandths)});
  if (Injected("DecimalToText")) return false;
  return conversions_.DecimalToText(ten_thousandths, text);
}

// Neither recorded nor failable: asked of every byte of a path.
bool SimOs::IsLeadByte(unsigned char byte) {
  return conversions_.IsLeadByte(byte);
}

// Neither recorded nor failable, as IsLeadByte.
std::size_t SimOs::PathLength(const std::string& path) {
  return limits_.Length(path);
}

// Being unrecorded, a call to this takes no index, so adding or removing one does not shift the
// calls that FailCallAt picks by number.
std::size_t SimOs::LargestBuffer() { return conversions_.LargestBuffer(); }

// --- The seam: files --------------------------------------------------------

bool SimOs::DeleteFile(const std::string& path) {
  Record("DeleteFileA", {Quote(path)});
  // The path limit is asked before the fault injection, so an overlong path fails for its length
  // even when a failure is also set for this member. Either way the file stays and there is
  // nothing to take a snapshot of.
  if (limits_.Refuses("DeleteFileA", path)) return false;
  if (Injected("DeleteFileA")) return false;
  const bool result = files_.DeleteFile(path);
  SnapshotIfChanged();
  return result;
}

long SimOs::SetFileAttributes(const std::string& path,
                              std::uint32_t attributes) {
  Record("SetFileAttributesA", {Quote(path), Hex(attributes)});
  // This member returns an error code rather than a bool, so a refusal needs a code of its own. An
  // overlong path gives 206 even if another code, say 5, has been injected for the call.
  if (limits_.Refuses("SetFileAttributesA", path)) {
    return kErrorFilenameExcedRange;
  }
  if (const auto failure = Injected("SetFileAttributesA")) return *failure;
  const long result = files_.SetFileAttributes(path, attributes);
  SnapshotIfChanged();
  return result;
}

long SimOs::GetFileAttributes(const std::string& path,
                              std::uint32_t* attributes) {
  Record("GetFileAttributesA", {Quote(path)});
  if (limits_.Refuses("GetFileAttributesA", path)) {
    return kErrorFilenameExcedRange;
  }
  if (const auto failure = Injected("GetFileAttributesA")) return *failure;
  return files_.GetFileAttributes(path, attributes);
}

bool SimOs::FileExists(const std::string& path) {
  Record("FileExists", {Quote(path)});
  // A refused path, an injected failure and a file that is not found all give false, so the caller
  // cannot tell them apart; the log and overlong_paths() can.
  if (limits_.Refuses("FileExists", path)) return false;
  if (Injected("FileExists")) return false;
  return files_.FileExists(path);
}

bool SimOs::ReadFileTail(const std::string& path, std::size_t count,
                         std::string* tail) {
  Record("ReadFileTail", {Quote(path), std::to_string(count)});
  // On a refusal or an injected failure the tail is left untouched, not emptied, so its content
  // means something only after true.
  if (limits_.Refuses("ReadFileTail", path)) return false;
  if (Injected("ReadFileTail")) return false;
  return files_.ReadFileTail(path, count, tail);
}

bool SimOs::AppendLines(const std::string& path,
                        const std::vector<std::string>& lines) {
  // The number of arguments depends on the number of lines, so they are gathered in a vector
  // instead of a braced list. The path comes first and then one entry per line: two lines give
  // three arguments, and no lines leave the path alone.
  std::vector<std::string> args = {Quote(path)};
  for (const std::string& line : lines) args.push_back(Quote(line));
  Record("AppendLines", std::move(args));
  if (limits_.Refuses("AppendLines", path)) return false;
  if (Injected("AppendLines")) return false;
  const bool result = files_.AppendLines(path, lines);
  SnapshotIfChanged();
  return result;
}

bool SimOs::WritePrivateProfileString(const std::string& section,
                                      const std::string& key,
                                      const std::string& value,
                                      const std::string& file) {
  Record("WritePrivateProfileStringA",
         {Quote(section), Quote(key), Quote(value), Quote(file)});
  // Of the four texts only the file is a path, so section, key and value are not held to the path
  // limit.
  if (limits_.Refuses("WritePrivateProfileStringA", file)) return false;
  if (Injected("WritePrivateProfileStringA")) return false;
  const bool result = files_.WritePrivateProfileString(section, key, value, file);
  SnapshotIfChanged();
  return result;
}

bool SimOs::FlushPrivateProfile(const std::string& file) {
  // The flush is the write with every argument but the file NULL.
  Record("WritePrivateProfileStringA", {"NULL", "NULL", "NULL", Quote(file)});
  // The log shows this call under the write's name, while the path limit and the fault injection
  // are asked under FlushPrivateProfile. A test that counts WritePrivateProfileStringA in the log
  // therefore counts flushes as well as writes.
  if (limits_.Refuses("FlushPrivateProfile", file)) return false;
  if (Injected("FlushPrivateProfile")) return false;
  return files_.FlushPrivateProfile(file);
}

bool SimOs::GetShortPathName(const std::string& long_path,
                             std::string* short_path) {
  Record("GetShortPathNameA", {Quote(long_path)});
  if (limits_.Refuses("GetShortPathNameA", long_path)) return false;
  if (Injected("GetShortPathNameA")) return false;
  return files_.GetShortPathName(long_path, short_path);
}

// --- The seam: processes and the clock --------------------------------------

bool SimOs::CreateProcess(const std::string& command_line, int show,
                          platform::LaunchedProcess* out) {
  Record("CreateProcessA", {Quote(command_line), std::to_string(show)});
  // The whole command line is measured against a limit of its own, much longer than that of a
  // path. The label tells such a refusal apart from one of a program path in overlong_paths().
  if (limits_.Refuses("CreateProcessA command line", command_line,
                      platform::kMaxCommandLine - 1)) {
    return false;
  }
  if (Injected("CreateProcessA")) return false;
  return processes_.CreateProcess(command_line, show, out, windows_, limits_);
}

bool SimOs::CloseHandle(Handle handle) {
  Record("CloseHandle", {Hex(handle)});
  // The injection is asked before either owner of handles, so a failed close leaves the handle
  // open, and it still counts in open_handles().
  if (Injected("CloseHandle")) return false;
  // A handle is either an access token or a process's or thread's.
  if (session_.CloseToken(handle)) return true;
  // Reached when the session part did not close the handle as a token. The process part's answer
  // is then the answer of the whole call, also for a handle that neither of them knows.
  return processes_.CloseHandle(handle);
}

platform::WaitResult SimOs::WaitForProcessOrMessage(Handle process,
                                                    std::uint32_t timeout_ms) {
  // An endless wait is logged by word, so that it stands out from a wait of a given number of
  // milliseconds.
  Record("WaitForProcessOrMessage",
         {Hex(process), timeout_ms == platform::kInfinite
                            ? "INFINITE"
                            : std::to_string(timeout_ms)});
  if (Injected("WaitForProcessOrMessage")) return platform::WaitResult::kFailed;
  return processes_.WaitForProcessOrMessage(process, timeout_ms, windows_,
                                            fail_at_);
}

bool SimOs::HasProcessEnded(Handle process) {
  Record("HasProcessEnded", {Hex(process)});
  if (Injected("HasProcessEnded")) return true;  // WAIT_FAILED reads as ended
  return processes_.HasProcessEnded(process);
}

bool SimOs::GetExitCodeProcess(Handle process, std::uint32_t* code) {
  Record("GetExitCodeProcess", {Hex(process)});
  if (Injected("GetExitCodeProcess")) return false;
  return processes_.GetExitCodeProcess(process, code);
}

platform::LocalTime SimOs::GetLocalTime() {
  // No failure is asked for, in keeping with CanFail: the caller gets a plain value and has no way
  // to learn of an error.
  Record("GetLocalTime", {});
  return processes_.LocalTime();
}

void SimOs::ProcessPendingMessages() {
  Record("ProcessPendingMessages", {});
  processes_.ProcessPendingMessages();
}

// Neither recorded nor failable, as LargestBuffer.
std::uint32_t SimOs::TickCount() { return processes_.TickCount(); }

void SimOs::Sleep(std::uint32_t milliseconds) {
  Record("Sleep", {std::to_string(milliseconds)});
  processes_.Sleep(milliseconds, windows_, fail_at_);
}

// --- The seam: windows and input --------------------------------------------

HWnd SimOs::GetDesktopWindow() {
  Record("GetDesktopWindow", {});
  return windows_.GetDesktopWindow();
}

HWnd SimOs::GetWindow(HWnd window, std::uint32_t command) {
  Record("GetWindow", {WindowName(window), std::to_string(command)});
  if (Injected("GetWindow")) return 0;
  return windows_.GetWindow(window, command);
}

int SimOs::GetWindowText(HWnd window, char* buffer, int max_count) {
  Record("GetWindowTextA", {WindowName(window), std::to_string(max_count)});
  // Windows also gives 0 for a window with an empty title, so the caller cannot tell the two
  // apart. The buffer is not written to on this path, not even with a terminator.
  if (Injected("GetWindowTextA")) return 0;
  return windows_.GetWindowText(window, buffer, max_count);
}

bool SimOs::SetWindowText(HWnd window, const std::string& text) {
  Record("SetWindowTextA", {WindowName(window), Quote(text)});
  if (Injected("SetWindowTextA")) return false;
  return windows_.SetWindowText(window, text);
}

bool SimOs::IsWindowVisible(HWnd window) {
  Record("IsWindowVisible", {WindowName(window)});
  if (Injected("IsWindowVisible")) return false;
  return windows_.IsWindowVisible(window);
}

bool SimOs::ShowWindow(HWnd window, int show) {
  Record("ShowWindow", {WindowName(window), std::to_string(show)});
  if (Injected("ShowWindow")) return false;
  return windows_.ShowWindow(window, show);
}

HWnd SimOs::GetForegroundWindow() {
  Record("GetForegroundWindow", {});
  if (Injected("GetForegroundWindow")) return 0;
  return windows_.GetForegroundWindow();
}

std::uint32_t SimOs::GetWindowProcessId(HWnd window) {
  Record("GetWindowProcessId", {WindowName(window)});
  if (Injected("GetWindowProcessId")) return 0;
  return windows_.GetWindowProcessId(window);
}

bool SimOs::SendKeys(const std::string& keys) {
  Record("SendKeys", {Quote(keys)});
  if (Injected("SendKeys")) return false;
  // The keys reach the focus window, and then the program that owns it.
  const std::uint32_t process = windows_.SendKeys(keys);
  // The order matters: the window part must take the keys first, since its return value names the
  // process that is then told of them.
  processes_.KeysReached(process, keys, windows_);
  // Apart from an injected failure the call reports success, whatever the two parts did with the
  // keys.
  return true;
}

// --- The seam: session ------------------------------------------------------

Handle SimOs::GetCurrentProcess() {
  Record("GetCurrentProcess", {});
  return session_.GetCurrentProcess();
}

bool SimOs::OpenProcessToken(Handle process, std::uint32_t access,
                             Handle* token) {
  Record("OpenProcessToken", {Hex(process), Hex(access)});
  if (Injected("OpenProcessToken")) return false;
  // The session part is lent the process part for this one call, since the handle passed in is a
  // process's and the token it gives out is the session's own.
  return session_.OpenProcessToken(process, access, token, processes_);
}

bool SimOs::LookupPrivilegeValue(const std::string& system_name,
                                 const std::string& name,
                                 platform::Luid* luid) {
  Record("LookupPrivilegeValueA", {Quote(system_name), Quote(name)});
  if (Injected("LookupPrivilegeValueA")) return false;
  return session_.LookupPrivilegeValue(system_name, name, luid);
}

bool SimOs::AdjustTokenPrivileges(Handle token, bool disable_all,
                                  const platform::TokenPrivileges1* new_state,
                                  std::uint32_t buffer_length,
                                  platform::TokenPrivileges1* previous_state,
                                  std::uint32_t* return_length) {
  // The new state is read for the log before anything else, so it must not be null, whereas the
  // previous state and the return length may be. One privilege with low part 19, high part 0 and
  // attributes 2 reads "{count 1, luid 0x13:0x0, attributes 2}". The high part is made unsigned
  // first, so a negative one stays within eight hex digits.
  Record("AdjustTokenPrivileges",
         {Hex(token), disable_all ? "TRUE" : "FALSE",
          "{count " + std::to_string(new_state->privilege_count) + ", luid " +
              Hex(new_state->luid.low_part) + ":" +
              Hex(static_cast<std::uint32_t>(new_state->luid.high_part)) +
              ", attributes " + std::to_string(new_state->attributes) + "}",
          std::to_string(buffer_length),
          previous_state == nullptr ? "NULL" : "previous",
          return_length == nullptr ? "NULL" : "length"});
  if (Injected("AdjustTokenPrivileges")) return false;
  return session_.AdjustTokenPrivileges(token, disable_all, new_state,
                                        buffer_length, previous_state,
                                        return_length);
}

bool SimOs::GetVersionEx(platform::OsVersion* version) {
  Record("GetVersionExA", {});
  // On failure the caller's structure is left as it was, so its fields are not to be read after
  // false.
  if (Injected("GetVersionExA")) return false;
  *version = session_.GetVersionEx();
  return true;
}

bool SimOs::GetUserDefaultUILanguage(std::uint16_t* language) {
  Record("GetUserDefaultUILanguage", {});
  if (Injected("GetUserDefaultUILanguage")) return false;
  return session_.GetUserDefaultUILanguage(language);
}

long SimOs::ExitWindowsEx(std::uint32_t flags, std::uint32_t reserved) {
  Record("ExitWindowsEx", {std::to_string(flags), std::to_string(reserved)});
  if (const auto failure = Injected("ExitWindowsEx")) {
    // Zero is the Windows code for no error, so an injected 0 is replaced lest the failure read as
    // a successful shutdown: 0 becomes 1314, while 5 stays 5.
    return *failure != 0 ? *failure : SimSession::kErrorPrivilegeNotHeld;
  }
  return session_.ExitWindowsEx(flags, reserved);
}

void SimOs::MessageBox(const std::string& text, const std::string& caption,
                       std::uint32_t style) {
  Record("MessageBoxA", {Quote(text), Quote(caption), std::to_string(style)});
  if (Injected("MessageBoxA")) return;  // a failed box is simply not shown
  session_.MessageBox(text, caption, style);
}

// --- The seam: the shell ---------------------------------------------------

bool SimOs::GetStartupFolder(std::string* path) {
  Record("GetStartupFolder", {});
  if (Injected("GetStartupFolder")) return false;
  return session_.GetStartupFolder(path);
}

bool SimOs::ExpandEnvironmentStrings(const std::string& text,
                                     std::string* expanded) {
  Record("ExpandEnvironmentStringsA", {Quote(text)});
  if (limits_.Refuses("ExpandEnvironmentStringsA", text)) return false;
  if (Injected("ExpandEnvironmentStringsA")) return false;
  return session_.ExpandEnvironmentStrings(text, expanded);
}

// --- The seam: the staging program's own -----------------------------------

bool SimOs::GetWindowsDirectory(std::string* path) {
  Record("GetWindowsDirectoryA", {});
  if (Injected("GetWindowsDirectoryA")) return false;
  return session_.GetWindowsDirectory(path);
}

bool SimOs::GetModuleFileName(std::string* path) {
  Record("GetModuleFileNameA", {});
  if (Injected("GetModuleFileNameA")) return false;
  return session_.GetModuleFileName(path);
}

bool SimOs::CreateShortcut(const std::string& link, const std::string& target,
                           const std::string& working_folder) {
  Record("CreateShortcut", {Quote(link), Quote(target), Quote(working_folder)});
  if (limits_.Refuses("CreateShortcut", link)) return false;
  if (Injected("CreateShortcut")) return false;
  const bool result = files_.CreateShortcut(link, target, working_folder);
  // A saved shortcut is stored among the files, so it belongs to what a power cut leaves and needs
  // a snapshot like any other file change.
  SnapshotIfChanged();
  return result;
}

std::string SimOs::GetCommandLine() {
  Record("GetCommandLineA", {});
  return session_.GetCommandLine();
}

bool SimOs::WriteOutput(const std::string& text) {
  Record("WriteOutput", {Quote(text)});
  // A failed write leaves its text in the call log but not in output(), so a test can see both
  // what was tried and what got through.
  if (Injected("WriteOutput")) return false;
  session_.WriteOutput(text);
  return true;
}

bool SimOs::WriteError(const std::string& text) {
  Record("WriteError", {Quote(text)});
  if (Injected("WriteError")) return false;
  session_.WriteError(text);
  return true;
}

}  // namespace sim
