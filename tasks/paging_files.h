// The return of the saved paging-file list on Windows 2000 and XP.
#ifndef QVA_TASKS_PAGING_FILES_H_
#define QVA_TASKS_PAGING_FILES_H_

#include <string>
#include <vector>

#include "run/qv_keys.h"
#include "system/registry.h"

inline constexpr char kMachinePagingKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
inline constexpr char kPagingFilesValue[] = "PagingFiles";

// The whole Windows XP branch: the restore when PageFile is set, nothing
// else.
void RunXPTasks();

// Deletes the start-up shortcut once more, then restores.
void RestorePagingFilesXP();

// Writes the saved list back as the machine's REG_MULTI_SZ list and deletes
// the saved copy, but only once the machine list reads back with the same
// strings in the same order. A saved copy that is missing, unreadable,
// holds no string or starts with an empty string leaves both keys alone, so
// the paging configuration is never replaced by an empty one and never
// lost. What became of the list goes on the run's record (PagingList).
void RestorePagingFiles();

// The run's record without PageFile: PagingList "not chosen".
void RecordPagingNotChosen();

// What became of the saved list, as the record says it.
inline constexpr char kNoCopy[] = "no copy";  // nothing could be read
inline constexpr char kCopyUnusable[] = "copy unusable";
inline constexpr char kNotRestored[] = "not restored, copy kept";
inline constexpr char kRestoredCopyKept[] = "restored, copy kept";
inline constexpr char kRestoredCopyDeleted[] = "restored, copy deleted";

// The saved copy's verdict before anything is written: the list to write
// as the machine's, with its strings, or why nothing is written (kNoCopy,
// kCopyUnusable).
struct SavedListVerdict {
  const char* not_written = nullptr;  // null: `list` is written
  std::string list;                   // with both closing NULs but SetValue's
  std::vector<std::string> strings;
};
SavedListVerdict VerdictOnSavedList(const RegValue& stored);

// Whether the machine's list, read back after the write, holds the saved
// strings in their order: only then may the saved copy go.
bool ReadsBack(const RegValue& machine, const std::vector<std::string>& saved);

// The strings of a NUL-separated list, as a REG_MULTI_SZ holds them; the
// terminators at its end are not strings.
std::vector<std::string> ListStrings(const std::string& list);

#endif  // QVA_TASKS_PAGING_FILES_H_
