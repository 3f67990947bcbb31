// SimOs's own bookkeeping: the call log, the snapshots of the persistent
// state, and the fault injection (see sim_os.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/sim/sim_os.h"

namespace sim {

namespace {

// Every name a failure can be set up under (FailCall): the names the seam
// members ask Injected about. A failure set up under another name, a
// misspelt one, would never come, and the test that sets it up would pass
// without testing anything.
bool FailsUnderName(const std::string& name) {
  static const std::set<std::string> names = {
      "AdjustTokenPrivileges",
      "AppendLines",
      "CloseHandle",
      "CreateProcessA",
      "CreateShortcut",
      "DecimalToText",
      "DeleteFileA",
      "ExitWindowsEx",
      "ExpandEnvironmentStringsA",
      "FileExists",
      "GetFileAttributesA",
      "FlushPrivateProfile",
      "GetExitCodeProcess",
      "GetForegroundWindow",
      "GetModuleFileNameA",
      "GetShortPathNameA",
      "GetStartupFolder",
      "GetUserDefaultUILanguage",
      "GetVersionExA",
      "GetWindow",
      "GetWindowProcessId",
      "GetWindowTextA",
      "GetWindowsDirectoryA",
      "HasProcessEnded",
      "IsWindowVisible",
      "LookupPrivilegeValueA",
      "MessageBoxA",
      "OpenProcessToken",
      "ReadFileTail",
      "RegCloseKey",
      "RegCreateKeyExA",
      "RegDeleteKeyA",
      "RegDeleteValueA",
      "RegOpenKeyExA",
      "RegQueryValueExA",
      "RegSetValueExA",
      "SendKeys",
      "SetFileAttributesA",
      "SetWindowTextA",
      "ShowWindow",
      "TextToBool",
      "TextToDecimal",
      "WaitForProcessOrMessage",
      "WriteError",
      "WriteOutput",
      "WritePrivateProfileStringA",
  };
  return names.count(name) != 0;
}

}  // namespace

// Arguments are joined as they stand, unquoted, so a comma inside one reads like a separator.
std::string Call::ToString() const {
  std::string text = name + "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ", ";
    text += args[i];
  }
  return text + ")";
}

// --- The call log -----------------------------------------------------------

void SimOs::Record(const std::string& name,
                   std::initializer_list<std::string> args) {
  if (Counted(name)) {
    Keep(Call{name, std::vector<std::string>(args), processes_.now_ms()});
  }
}

void SimOs::Record(const std::string& name, std::vector<std::string> args) {
  if (Counted(name)) Keep(Call{name, std::move(args), processes_.now_ms()});
}

// Numbers the call before deciding whether it is kept, so the indexes FailCallAt takes do not
// shift with the log limit. failing_now_ is worked out afresh for each call: a failure that one
// call did not collect through Injected is dropped at the next. Record must therefore run before
// Injected for the same call.
bool SimOs::Counted(const std::string& name) {
  ++calls_made_;
  const auto failing = fail_at_calls_.find(calls_made_);
  failing_now_ = failing != fail_at_calls_.end();
  if (failing_now_) fail_at_code_ = failing->second;
  if (calls_made_ > call_limit_) {
    std::fprintf(stderr,
                 "sim: more than %zu calls, the program loops without "
                 "progress; the last: %s (failed call: %zu)\n",
                 call_limit_, name.c_str(), fail_at_);
    std::abort();
  }
  // False once the log is full and nobody observes the name, which spares Record building a Call
  // that Keep would drop.
  return calls_.size() < log_limit_ || observed_.count(name) != 0;
}

void SimOs::Keep(Call call) {
  // The observer comes first because the push below moves the call's contents away. It still hears
  // observed names when the log is full.
  if (observer_ && observed_.count(call.name) != 0) observer_(call);
  if (calls_.size() < log_limit_) calls_.push_back(std::move(call));
}

std::vector<std::string> SimOs::Log(const std::set<std::string>& names) const {
  std::vector<std::string> out;
  for (const Call& call : calls_) {
    if (names.empty() || names.count(call.name) != 0) {
      out.push_back(call.ToString());
    }
  }
  return out;
}

// Counts kept calls only, so the figure stops growing once the log reaches its limit.
std::size_t SimOs::CountCalls(const std::string& name) const {
  return static_cast<std::size_t>(
      std::count_if(calls_.begin(), calls_.end(),
                    [&](const Call& call) { return call.name == name; }));
}

void SimOs::SnapshotIfChanged() {
  const std::size_t changes = registry_.changes() + files_.changes();
  if (changes == changes_seen_) return;
  // Noted even while snapshots are off, so switching them on later does not record a change made
  // before.
  changes_seen_ = changes;
  if (keep_snapshots_) snapshots_.push_back(State());
}

SimOs::PersistentState SimOs::State() const {
  PersistentState state;
  // The same numbering as FailCallAt, so a snapshot can be matched to the call that led to it.
  state.after_call = calls_made_;
  state.keys = registry_.contents();
  state.files = files_.files();
  state.profile = files_.profile();
  return state;
}

// --- The fault injection ----------------------------------------------------

void SimOs::FailCallAt(std::size_t index, long registry_code) {
  fail_at_calls_[index] = registry_code;
  // fail_at_ keeps the lowest index set up, with 0 for none: 7 and then 3 leaves 3. It only feeds
  // messages; fail_at_calls_ decides which calls fail.
  if (fail_at_ == 0 || index < fail_at_) fail_at_ = index;
}

bool SimOs::CanFail(const std::string& name) {
  return name != "GetDesktopWindow" && name != "GetCurrentProcess" &&
         name != "ProcessPendingMessages" && name != "Sleep" &&
         name != "GetLocalTime" && name != "GetCommandLineA";
}

std::optional<long> SimOs::Injected(const std::string& name) {
  if (!FailsUnderName(name)) {
    std::fprintf(stderr, "sim: %s can fail, but FailCall would refuse its "
                 "name: add it to FailsUnderName\n", name.c_str());
    std::abort();
  }
  // Counted even when the failure comes from FailCallAt, so occurrences set up by FailCall keep
  // their numbers.
  const int occurrence = ++call_counts_[name];
  if (failing_now_) {
    // Cleared on use: a call that asks twice gets the indexed failure once.
    failing_now_ = false;
    return fail_at_code_;
  }
  const auto it = failures_.find(name);
  if (it == failures_.end()) return std::nullopt;
  // Occurrence 0 stands for every call and wins over a numbered one: with code 5 under 0 and code
  // 9 under 2, the second call gets 5.
  if (const auto all = it->second.find(0); all != it->second.end()) {
    return all->second;
  }
  if (const auto one = it->second.find(occurrence); one != it->second.end()) {
    return one->second;
  }
  return std::nullopt;
}

void SimOs::FailCall(const std::string& name, long code, int occurrence) {
  if (!FailsUnderName(name)) {
    std::fprintf(stderr, "sim: FailCall(\"%s\"): no member fails under that "
                 "name, so the failure would never come\n", name.c_str());
    std::abort();
  }
  // Setting up the same name and occurrence again replaces the earlier code.
  failures_[name][occurrence] = code;
}

}  // namespace sim
