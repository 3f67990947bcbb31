#include "platform/sim/sim_session.h"

#include "platform/sim/sim_names.h"

namespace sim {

namespace {

constexpr Handle kPseudoProcess = static_cast<Handle>(-1);
constexpr std::uint32_t kTokenAdjustPrivileges = 0x20;
constexpr std::uint32_t kTokenQuery = 0x8;
constexpr std::uint32_t kSePrivilegeEnabled = 2;

}  // namespace

Handle SimSession::GetCurrentProcess() const { return kPseudoProcess; }

bool SimSession::OpenProcessToken(Handle process, std::uint32_t access,
                                  Handle* token, SimProcesses& kernel) {
  if (without_tokens_) return false;
  // Only the program's own token is modelled.
  if (process != kPseudoProcess) return false;
  const Handle handle = kernel.NewHandle();
  tokens_[handle] = access;
  *token = handle;
  return true;
}

bool SimSession::LookupPrivilegeValue(const std::string& /*system_name*/,
                                      const std::string& name,
                                      platform::Luid* luid) {
  if (without_tokens_) return false;
  if (name != "SeShutdownPrivilege") return false;
  *luid = kShutdownLuid;
  return true;
}

bool SimSession::AdjustTokenPrivileges(
    Handle token, bool disable_all, const platform::TokenPrivileges1* new_state,
    std::uint32_t buffer_length, platform::TokenPrivileges1* previous_state,
    std::uint32_t* return_length) {
  if (without_tokens_) return false;
  const auto open = tokens_.find(token);
  if (open == tokens_.end()) return false;  // no token: invalid handle
  // As NT checks it: adjusting needs TOKEN_ADJUST_PRIVILEGES, and handing
  // back the previous state needs TOKEN_QUERY as well.
  if ((open->second & kTokenAdjustPrivileges) == 0) return false;
  if (previous_state != nullptr && (open->second & kTokenQuery) == 0) {
    return false;
  }
  bool enabled = privilege_enabled_;
  if (disable_all) {
    enabled = false;
  } else if (new_state->privilege_count >= 1 &&
             new_state->luid.low_part == kShutdownLuid.low_part &&
             new_state->luid.high_part == kShutdownLuid.high_part &&
             privilege_held_) {
    enabled = (new_state->attributes & kSePrivilegeEnabled) != 0;
  }
  // A privilege the token does not hold is passed over and the call still
  // succeeds (ERROR_NOT_ALL_ASSIGNED); only a change is reported back.
  const bool changed = enabled != privilege_enabled_;
  if (previous_state != nullptr) {
    const std::uint32_t needed =
        changed ? sizeof(platform::TokenPrivileges1) : sizeof(std::uint32_t);
    if (return_length != nullptr) *return_length = needed;
    // Too small a buffer for the previous state: nothing changes.
    if (buffer_length < needed) return false;
    *previous_state = platform::TokenPrivileges1{};
    if (changed) {
      previous_state->privilege_count = 1;
      previous_state->luid = kShutdownLuid;
      previous_state->attributes = privilege_enabled_ ? kSePrivilegeEnabled : 0;
    }
  }
  privilege_enabled_ = enabled;
  return true;
}

bool SimSession::GetUserDefaultUILanguage(std::uint16_t* language) const {
  if (!ui_language_) return false;  // the call is not there to be found
  *language = *ui_language_;
  return true;
}

long SimSession::ExitWindowsEx(std::uint32_t flags,
                               std::uint32_t /*reserved*/) {
  // Refused for want of the privilege, as NT refuses it; Windows 98/ME ask
  // for none.
  if (!without_tokens_ && !privilege_enabled_) return kErrorPrivilegeNotHeld;
  if (!session_end_) session_end_ = flags;
  return platform::kErrorSuccess;
}

void SimSession::MessageBox(const std::string& /*text*/,
                            const std::string& /*caption*/,
                            std::uint32_t /*style*/) {
  // The user closes it at once; what it said is in the call log.
}

bool SimSession::GetWindowsDirectory(std::string* path) const {
  if (windows_dir_.empty()) return false;
  *path = windows_dir_;
  return true;
}

bool SimSession::GetModuleFileName(std::string* path) const {
  if (module_.empty()) return false;
  *path = module_;
  return true;
}

bool SimSession::GetStartupFolder(std::string* path) const {
  if (startup_.empty()) return false;
  *path = startup_;
  return true;
}

void SimSession::SetEnvironmentVariable(const std::string& name,
                                        const std::string& value) {
  if (value.empty()) {
    environment_.erase(Lower(name));
  } else {
    environment_[Lower(name)] = value;
  }
}

bool SimSession::ExpandEnvironmentStrings(const std::string& text,
                                          std::string* expanded) const {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('%', at);
    const std::size_t close =
        open == std::string::npos ? open : text.find('%', open + 1);
    if (close == std::string::npos) {
      out += text.substr(at);
      break;
    }
    out += text.substr(at, open - at);
    const auto found =
        environment_.find(Lower(text.substr(open + 1, close - open - 1)));
    out += found != environment_.end()
               ? found->second
               : text.substr(open, close - open + 1);
    at = close + 1;
  }
  if (!platform::PathFits(out)) return false;
  *expanded = out;
  return true;
}

}  // namespace sim
