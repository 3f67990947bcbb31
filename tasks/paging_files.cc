#include "tasks/paging_files.h"

#include <string>
#include <vector>

#include "platform/os.h"
#include "run/run_record.h"
#include "run/settings.h"
#include "system/registry.h"

std::vector<std::string> ListStrings(const std::string& list) {
  std::vector<std::string> strings;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t nul = list.find('\0', start);
    const std::size_t end = nul == std::string::npos ? list.size() : nul;
    strings.push_back(list.substr(start, end - start));
    if (nul == std::string::npos) break;
    start = nul + 1;
  }
  while (!strings.empty() && strings.back().empty()) strings.pop_back();
  return strings;
}

SavedListVerdict VerdictOnSavedList(const RegValue& stored) {
  SavedListVerdict verdict;
  if (stored.is_empty()) {
    verdict.not_written = kNoCopy;
    return verdict;
  }
  verdict.list = stored.TextForm();
  verdict.strings = ListStrings(verdict.list);
  // Writing an empty list would leave the machine without paging files, and
  // so would one that starts with an empty string: Windows reads a
  // REG_MULTI_SZ only up to its first empty string. An empty string further
  // on is kept, as the machine's own list held it: Windows then sets up the
  // paging files before it, as it did before paging was switched off.
  if (verdict.strings.empty() || verdict.strings.front().empty()) {
    verdict.not_written = kCopyUnusable;
    return verdict;
  }
  // The machine's list gets both closing NULs, its last string's and the
  // list's own, which SetValue adds: a copy saved without the first of them
  // (a hand-edited hex(7), a count one short) still ends as a list should.
  if (verdict.list.back() != '\0') verdict.list.push_back('\0');
  return verdict;
}

bool ReadsBack(const RegValue& machine, const std::vector<std::string>& saved) {
  return machine.is_text() && ListStrings(machine.text()) == saved;
}

namespace {

// Restores, and says what came of it.
const char* Restore() {
  const SavedListVerdict verdict = VerdictOnSavedList(
      GetValue(platform::kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue));
  if (verdict.not_written != nullptr) return verdict.not_written;

  SetValue(platform::kHkeyLocalMachine, kMachinePagingKey, kPagingFilesValue,
           RegValue::Text(verdict.list),
           static_cast<std::int32_t>(platform::kRegMultiSz));

  // The saved copy is the only one left until the machine list holds it:
  // a refused write keeps it for the next attempt.
  if (!ReadsBack(GetValue(platform::kHkeyLocalMachine, kMachinePagingKey,
                          kPagingFilesValue),
                 verdict.strings)) {
    return kNotRestored;
  }
  return DeleteKey(platform::kHkeyCurrentUser, kSavedPagingKey) ==
                 platform::kErrorSuccess
             ? kRestoredCopyDeleted
             : kRestoredCopyKept;
}

}  // namespace

void RunXPTasks() {
  if (gSettings.PageFile != 0) {
    RestorePagingFilesXP();
  } else {
    RecordPagingNotChosen();
  }
}

void RestorePagingFilesXP() {
  DeleteStartupShortcut();
  RecordShortcut();
  RestorePagingFiles();
}

void RestorePagingFiles() { RecordValue(RecordName::kPagingList, Restore()); }

void RecordPagingNotChosen() { RecordValue(RecordName::kPagingList, "not chosen"); }
