// record: the run's record, as the main application would read it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os.h"
#include "run/run_record.h"
#include "stage/commands.h"
#include "system/registry.h"

namespace {

// Why a value that is there is no text qva.exe writes (a REG_SZ of at
// most 1 MiB), so that it is shown as what it is; empty for one that is.
std::string NotText(const ValueRead& read) {
  if (read.type != platform::kRegSz) {
    return "(not shown: a value of type " + std::to_string(read.type) + ")";
  }
  if (read.size > kLargestValue) {
    return "(not shown: " + std::to_string(read.size) + " bytes)";
  }
  return std::string();
}

}  // namespace

Outcome PrintRecord() {
  // A key Windows will not open may hold a record all the same: "none" is
  // said only where Windows says there is no key.
  if (const long rc = OpenKeyToRead(platform::kHkeyCurrentUser, kRecordKey);
      rc == platform::kErrorFileNotFound) {
    return {kStageDone, "No record: qv\\LastRun holds none.\r\n"};
  } else if (rc != platform::kErrorSuccess) {
    return FailUnchanged(kStageRefused,
                         "Windows refused to open qv\\LastRun (error " +
                             std::to_string(rc) +
                             "): the record, if there is one, cannot be "
                             "read.\r\n");
  }
  std::string text;
  std::vector<std::string> unread;
  for (const char* name : kRecordNames) {
    const ValueRead read =
        ReadValue(platform::kHkeyCurrentUser, kRecordKey, name);
    if (!read.found && read.code == platform::kErrorFileNotFound) continue;
    if (const std::string why = read.found ? NotText(read) : std::string();
        !why.empty()) {
      text += std::string(name) + ": " + why + "\r\n";
      continue;
    }
    if (read.code != platform::kErrorSuccess) {
      // There, or maybe there, and not given: left out, but named.
      unread.push_back(std::string(name) + " (error " +
                       std::to_string(read.code) + ")");
      continue;
    }
    text += std::string(name) + ": " + read.value.TextForm() + "\r\n";
  }
  if (!unread.empty()) {
    return FailUnchanged(kStageRefused,
                         text + "Windows would not give " + Listed(unread) +
                             " of qv\\LastRun: the record above lacks " +
                             (unread.size() == 1 ? "it" : "them") + ".\r\n");
  }
  if (text.empty()) text = "No record: qv\\LastRun holds none.\r\n";
  return {kStageDone, text};
}
