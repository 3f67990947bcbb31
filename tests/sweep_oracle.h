// What both fault sweeps (qva.exe's and qvstage.exe's) hold a run to, read
// from the simulated machine and from what the run asked of it, never from
// what the program believed: the failure codes each call really gives, the
// persistent state's keys and files, and whether Windows answered for a
// place the shortcut may lie in.
#ifndef QVA_TESTS_SWEEP_ORACLE_H_
#define QVA_TESTS_SWEEP_ORACLE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/os.h"
#include "platform/sim/sim_os.h"

namespace sweep {

using State = sim::SimOs::PersistentState;
// A key's values: lower-case name -> (type, bytes).
using Values = std::map<std::string, std::pair<std::uint32_t, std::string>>;

// The failures each call really gives; one run for each.
inline std::vector<long> CodesFor(const std::string& name) {
  if (name == "RegOpenKeyExA") {
    return {platform::kErrorFileNotFound, platform::kErrorAccessDenied};
  }
  // A value not there, or one that grew between the query of its size and
  // the read of its data.
  if (name == "RegQueryValueExA") {
    return {platform::kErrorFileNotFound, platform::kErrorMoreData};
  }
  if (name == "RegCreateKeyExA" || name == "RegSetValueExA" ||
      name == "RegDeleteKeyA" || name == "RegDeleteValueA") {
    return {platform::kErrorAccessDenied};
  }
  if (name == "RegCloseKey") return {6};  // ERROR_INVALID_HANDLE
  // A file whose rights do not allow the change.
  if (name == "SetFileAttributesA" || name == "GetFileAttributesA") {
    return {platform::kErrorAccessDenied};
  }
  return {0};  // not a registry call: it fails in its own way
}

// The key at `path` ("hkcu\..." in lower case), or null when there is none.
inline const Values* KeyIn(const State& state, const std::string& path) {
  const auto it = state.keys.find(path);
  return it == state.keys.end() ? nullptr : &it->second;
}

inline bool HasFile(const State& state, const std::string& path) {
  return state.files.count(sim::SimOs::Lower(path)) != 0;
}

// Whether the run asked Windows about `path` (deleted it or changed its
// attributes) within its first `calls` calls.
inline bool Asked(const std::vector<sim::Call>& log, const std::string& path,
                  std::size_t calls = static_cast<std::size_t>(-1)) {
  const std::string quoted = "\"" + sim::SimOs::Lower(path) + "\"";
  for (std::size_t i = 0; i < log.size() && i < calls; ++i) {
    const sim::Call& call = log[i];
    if ((call.name == "DeleteFileA" || call.name == "SetFileAttributesA") &&
        !call.args.empty() && sim::SimOs::Lower(call.args[0]) == quoted) {
      return true;
    }
  }
  return false;
}

// Whether Windows left open, at the run's last look at `path`, whether a
// file is there. The last call on the path decides: a deletion was
// answered (the file went, or the machine shows it there), and so was an
// attribute change but one that the sweep made fail with a code that names
// no missing file (access denied), or one on a drive that is not ready.
// `failed` holds the calls made to fail, counted from 1.
inline bool LastLookUnanswered(const std::vector<sim::Call>& log,
                               const std::string& path,
                               const std::map<std::size_t, long>& failed,
                               const std::string& not_ready_drive) {
  const std::string quoted = "\"" + sim::SimOs::Lower(path) + "\"";
  std::size_t last = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if ((log[i].name == "DeleteFileA" || log[i].name == "SetFileAttributesA") &&
        !log[i].args.empty() && sim::SimOs::Lower(log[i].args[0]) == quoted) {
      last = i + 1;
    }
  }
  if (last == 0 || log[last - 1].name != "SetFileAttributesA") return false;
  if (!not_ready_drive.empty() &&
      sim::SimOs::Lower(path).rfind(sim::SimOs::Lower(not_ready_drive), 0) ==
          0) {
    return true;
  }
  const auto it = failed.find(last);
  return it != failed.end() && it->second != platform::kErrorFileNotFound &&
         it->second != platform::kErrorPathNotFound;
}

}  // namespace sweep

#endif  // QVA_TESTS_SWEEP_ORACLE_H_
