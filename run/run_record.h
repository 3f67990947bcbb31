// The record of the last run: what this run did, written as it goes into
// the per-user settings store (application qv, key LastRun), so that the
// main application can read it afterwards. Only a job whose Report setting
// is True gets one; otherwise none of these calls touches anything.
//
// Each value is a REG_SZ of short English words and numbers. A value says
// only what this program saw, and only once it has happened: a step that
// takes long says first that it is running, and since when, so that a run
// cut off anywhere leaves a record that claims nothing untrue. A write
// that fails is passed over: the run does the same work, and ends the same
// way, with or without its record.
#ifndef QVA_RUN_RUN_RECORD_H_
#define QVA_RUN_RUN_RECORD_H_

#include <cstddef>
#include <string>

#include "run/qv_keys.h"

inline constexpr char kProgramText[] = "qva 1.00";

// The record's values, in the order this program first writes them, which
// is also the order `qvstage record` prints them in.
enum class RecordName {
  kProgram,
  kStarted,
  kShortcut,
  kWinVer,
  kWindows,
  kBranch,
  kPaging,
  kScanDisk,
  kDefrag,
  kPagingList,
  kConsole,
  kKeys,
  kEnded,
  kClosing,
};
inline constexpr const char* kRecordNames[] = {
    "Program", "Started", "Shortcut", "WinVer", "Windows",
    "Branch",  "Paging",  "ScanDisk", "Defrag", "PagingList",
    "Console", "Keys",    "Ended",    "Closing"};
static_assert(std::size(kRecordNames) ==
              static_cast<std::size_t>(RecordName::kClosing) + 1);
inline constexpr const char* NameOf(RecordName name) {
  return kRecordNames[static_cast<std::size_t>(name)];
}

// Whether this run keeps a record (Report, and a key that could be emptied).
bool Recording();

// Empties LastRun (DeleteKeyChecked) and writes Program and Started. A key
// that is still there afterwards, or may be (the NT family keeps one that
// has a subkey; access refused), would mix an earlier run's values with
// this one's: then no record is kept at all.
void BeginRecord();

// Writes one value, when recording.
void RecordValue(RecordName name, const std::string& text);

// "running since <now>", when recording.
void RecordRunning(RecordName name);

// The time of day (YYYY-MM-DD hh:mm:ss), when recording.
void RecordNow(RecordName name);

// The record's text of the shortcut's outcome so far.
void RecordShortcut();

// The running Windows as GetVersionExA gives it ("5.1.2600 NT",
// "4.10.2222 9x"), when recording; "unknown" when it gives nothing.
void RecordWindows();

#endif  // QVA_RUN_RUN_RECORD_H_
