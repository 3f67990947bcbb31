// The session: the running Windows's version and the language of its user
// interface, the process's access token and its shutdown privilege, the end of
// the session (ExitWindowsEx) and the message box; the shell's Startup folder
// and the environment its expansion reads, for both programs; and for the
// staging program the machine's other folders as Windows names them, its own
// file name, its command line and its console.
//
// Windows behaviours it enforces, as Windows NT has them:
// - The account holds the shutdown privilege, but the process token has it
//   disabled: ExitWindowsEx is refused until AdjustTokenPrivileges has
//   enabled it through a token of the own process opened for
//   TOKEN_ADJUST_PRIVILEGES. An account without the privilege cannot enable
//   it, and the call still succeeds (ERROR_NOT_ALL_ASSIGNED).
// - Handing back the previous state needs TOKEN_QUERY as well, and room for
//   it; without room nothing changes. Only a change is reported back.
// - Only the own process's token (GetCurrentProcess's pseudo-handle) opens,
//   and only SeShutdownPrivilege is looked up.
// - GetUserDefaultUILanguage gives English (United States), 0x0409, unless
//   another language is set; a Windows without the call, as 98/ME and NT 4,
//   has none to give, and the lookup of the call fails.
// On a system without access tokens, as Windows 98/ME, the token functions
// fail and ExitWindowsEx needs no privilege. The first ExitWindowsEx that
// succeeds ends the session; the box returns at once, as if the user had
// closed it. The shell names a Startup folder only when one is set (a
// user without one, as a system account, or a folder that is not there);
// its answer is its own, apart from the registry's Shell Folders cache,
// which a test sets on its own. The environment holds USERPROFILE, as XP
// sets it; a %NAME% it lacks stays as written. What the program writes to
// its console is kept, stream by stream.
#ifndef QVA_PLATFORM_SIM_SIM_SESSION_H_
#define QVA_PLATFORM_SIM_SIM_SESSION_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/os.h"
#include "platform/sim/sim_processes.h"

namespace sim {

using platform::Handle;

class SimSession {
 public:
  static constexpr platform::Luid kShutdownLuid = {0x13, 0};
  static constexpr long kErrorPrivilegeNotHeld = 1314;

  // --- Set-up and inspection.
  // An account that does not hold the privilege: it cannot be enabled.
  void SetShutdownPrivilegeHeld(bool held) { privilege_held_ = held; }
  // A system without access tokens, as Windows 98/ME: the token functions
  // fail, and ExitWindowsEx needs no privilege.
  void SetWithoutTokens() { without_tokens_ = true; }
  // What GetVersionExA reports; Windows XP SP2 until set.
  void SetVersion(const platform::OsVersion& version) { version_ = version; }
  // What GetUserDefaultUILanguage gives (0 as well); none: a Windows
  // without the call.
  void SetUiLanguage(std::optional<std::uint16_t> language) {
    ui_language_ = language;
  }
  // The flags of the ExitWindowsEx call that ended the session; none while
  // Windows runs on.
  std::optional<std::uint32_t> session_end() const { return session_end_; }
  void SetWindowsDirectory(const std::string& path) { windows_dir_ = path; }
  void SetModuleFileName(const std::string& path) { module_ = path; }
  // The shell's answer for the Startup folder; none when empty.
  void SetStartupFolder(const std::string& path) { startup_ = path; }
  // One variable of the environment; an empty value removes it.
  void SetEnvironmentVariable(const std::string& name,
                              const std::string& value);
  void SetCommandLine(const std::string& line) { command_line_ = line; }
  const std::string& output() const { return output_; }
  const std::string& errors() const { return errors_; }
  // Access tokens the program still holds open.
  std::size_t open_tokens() const { return tokens_.size(); }

  // Closes `handle` when it is an open token; false when it is none.
  bool CloseToken(Handle handle) { return tokens_.erase(handle) != 0; }

  // --- The seam's session members. A token's handle comes from the kernel's
  // one table of handles (sim_processes.h).
  platform::OsVersion GetVersionEx() const { return version_; }
  bool GetUserDefaultUILanguage(std::uint16_t* language) const;
  Handle GetCurrentProcess() const;
  bool OpenProcessToken(Handle process, std::uint32_t access, Handle* token,
                        SimProcesses& kernel);
  bool LookupPrivilegeValue(const std::string& system_name,
                            const std::string& name, platform::Luid* luid);
  bool AdjustTokenPrivileges(Handle token, bool disable_all,
                             const platform::TokenPrivileges1* new_state,
                             std::uint32_t buffer_length,
                             platform::TokenPrivileges1* previous_state,
                             std::uint32_t* return_length);
  // 0, or ERROR_PRIVILEGE_NOT_HELD.
  long ExitWindowsEx(std::uint32_t flags, std::uint32_t reserved);
  void MessageBox(const std::string& text, const std::string& caption,
                  std::uint32_t style);
  bool GetWindowsDirectory(std::string* path) const;
  bool GetModuleFileName(std::string* path) const;
  bool GetStartupFolder(std::string* path) const;
  bool ExpandEnvironmentStrings(const std::string& text,
                                std::string* expanded) const;
  const std::string& GetCommandLine() const { return command_line_; }
  void WriteOutput(const std::string& text) { output_ += text; }
  void WriteError(const std::string& text) { errors_ += text; }

 private:
  std::string windows_dir_ = "C:\\WINDOWS";
  std::string module_ = "C:\\QVA\\QVSTAGE.EXE";
  std::string startup_ = "C:\\WINDOWS\\Start Menu\\Programs\\StartUp";
  std::string command_line_ = "QVSTAGE.EXE";
  // By lower-case name.
  std::map<std::string, std::string> environment_ = {
      {"userprofile", "C:\\Documents and Settings\\Ann"}};
  std::string output_;
  std::string errors_;
  std::map<Handle, std::uint32_t> tokens_;  // open token -> granted access
  platform::OsVersion version_ = {5, 1, 2600, true};
  std::optional<std::uint16_t> ui_language_ = 0x0409;
  bool without_tokens_ = false;
  bool privilege_held_ = true;
  bool privilege_enabled_ = false;
  std::optional<std::uint32_t> session_end_;
};

}  // namespace sim

#endif  // QVA_PLATFORM_SIM_SIM_SESSION_H_
