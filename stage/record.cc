// record: the run's record, as the main application would read it.
#include <string>

#include "platform/os.h"
#include "stage/commands.h"
#include "system/registry.h"

namespace {

// The record's values in the order qva writes them.
constexpr const char* kRecordNames[] = {
    "Program", "Started", "Shortcut", "WinVer", "Windows",
    "Branch",  "Paging",  "ScanDisk", "Defrag", "PagingList",
    "Console", "Keys",    "Ended",    "Closing"};

}  // namespace

Outcome PrintRecord() {
  std::string text;
  for (const char* name : kRecordNames) {
    const RegValue value =
        GetValue(platform::kHkeyCurrentUser, kStageRecordKey, name);
    if (value.is_empty()) continue;
    text += std::string(name) + ": " + value.TextForm() + "\r\n";
  }
  if (text.empty()) text = "No record: qv\\LastRun holds none.\r\n";
  return {kStageDone, text};
}
