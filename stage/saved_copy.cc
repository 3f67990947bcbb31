/*
 * Judges whether the saved paging-file list may be deleted, and if not, why. The value is read
 * once, turned away if WhyUnreadable finds a reason, then split into strings and compared with the
 * machine's list; the first test that settles the matter returns. Remove acts on the result: it
 * deletes the key only when may_go is set and prints why_kept otherwise.
 */
#include "stage/saved_copy.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os.h"
#include "system/registry.h"
#include "tasks/paging_files.h"

namespace {

constexpr char kCopyName[] = "qv\\XP's PagingFiles";

// The types that qva.exe reads have no case, since WhyUnreadable asks only about the others; 10,
// for one, comes out as "type 10".
std::string TypeName(std::uint32_t type) {
  switch (type) {
    case 0:
      return "REG_NONE";
    case 2:
      return "REG_EXPAND_SZ";
    case 5:
      return "REG_DWORD_BIG_ENDIAN";
    case 6:
      return "REG_LINK";
    case 8:
      return "REG_RESOURCE_LIST";
    case 11:
      return "REG_QWORD";
    default:
      return "type " + std::to_string(type);
  }
}

// Why a value that is there gives qva.exe no list to write; empty when it
// gives one.
std::string WhyUnreadable(const ValueRead& read) {
  // Size and type are tested before the error code, so that a value which is both too large and
  // unread is explained by its size and not by a bare error number.
  if (read.size > kLargestValue) {
    return "holds " + std::to_string(read.size) +
           " bytes, more than the 1 MiB qva.exe reads";
  }
  if (read.type == platform::kRegDword && read.size > 4) {
    return "is a REG_DWORD of " + std::to_string(read.size) +
           " bytes, which qva.exe does not read";
  }
  const bool known =
      read.type == platform::kRegSz || read.type == platform::kRegMultiSz ||
      read.type == platform::kRegBinary || read.type == platform::kRegDword;
  if (!known) {
    return "is a " + TypeName(read.type) + ", which qva.exe does not read";
  }
  if (read.code != platform::kErrorSuccess) {
    return "could not be read (error " + std::to_string(read.code) + ")";
  }
  // A read that succeeded but gave no value still needs a reason: an empty answer tells
  // LookAtSavedCopy that the list can be compared.
  if (read.value.is_empty()) return "could not be read";
  return std::string();
}

}  // namespace

SavedCopy LookAtSavedCopy() {
  SavedCopy copy;
  const ValueRead saved =
      ReadValue(platform::kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue);
  // No key, or a key without a list: nothing in it to lose, and nothing
  // to delete.
  if (!saved.found && saved.code == platform::kErrorFileNotFound) return copy;
  copy.there = true;
  // From here on each return keeps the copy unless it sets may_go again, which happens in two
  // cases: no strings at all, or equal lists.
  copy.may_go = false;
  if (!saved.found) {
    copy.why_kept = std::string(kCopyName) + " could not be read (error " +
                    std::to_string(saved.code) +
                    "): it may hold a list the machine does not";
    return copy;
  }
  if (const std::string why = WhyUnreadable(saved); !why.empty()) {
    copy.why_kept = std::string(kCopyName) + " " + why +
                    ": it cannot be compared with the machine's list";
    return copy;
  }
  const std::vector<std::string> strings = ListStrings(saved.value.TextForm());
  // A copy without a single string holds nothing to restore.
  if (strings.empty()) {
    copy.may_go = true;
    copy.empty = true;
    return copy;
  }
  const RegValue machine = GetValue(platform::kHkeyLocalMachine,
                                    kMachinePagingKey, kPagingFilesValue);
  if (!machine.is_text()) {
    copy.why_kept = std::string(kCopyName) +
                    " holds a list, and the machine's own list could not be "
                    "read as one to compare";
    return copy;
  }
  // The vectors must match in order as well as content: "a", "b" against "b", "a" counts as a
  // different list, and the copy is kept.
  if (ListStrings(machine.text()) != strings) {
    copy.why_kept = std::string(kCopyName) +
                    " holds a list that the machine does not: it may be the "
                    "only copy of it";
    return copy;
  }
  copy.may_go = true;
  return copy;
}
