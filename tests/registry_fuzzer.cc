// Feeds arbitrary stored bytes, types and reported sizes to GetValue and to
// the paging-file restore. Beyond the sanitizers' own checks it holds the
// restore to its promise: the machine list ends up either as it was or
// holding the saved copy's strings, as it was when the copy holds none; the
// saved copy goes only once the machine list holds its strings (for a
// REG_MULTI_SZ, the strings of its stored bytes, with both closing NULs),
// and goes when nothing stands in the way; nothing is left open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/sim/sim_os.h"
#include "system/registry.h"
#include "tasks/paging_files.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The strings of the saved copy as a read that nothing disturbs gives them,
// from an untouched simulation holding the same value; the program's own
// ListStrings decides what counts as a string.
std::vector<std::string> SavedStrings(std::uint32_t type,
                                      const std::string& stored,
                                      bool report, std::uint32_t reported) {
  sim::SimOs clean;
  platform::SetOs(&clean);
  clean.PutValue(platform::kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                 type, stored);
  if (report) {
    clean.ReportSize(platform::kHkeyCurrentUser, kSavedPagingKey,
                     kPagingFilesValue, reported);
  }
  std::vector<std::string> strings = ListStrings(
      GetValue(platform::kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue)
          .TextForm());
  platform::SetOs(nullptr);
  return strings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::uint32_t type = data[0] % 12;
  std::uint32_t reported = data[1] | (data[2] << 8);
  const std::uint8_t flags = data[3];
  const std::string stored(reinterpret_cast<const char*>(data + 4), size - 4);
  // Reports beyond the data by a bounded amount, or now and then a huge one.
  if ((flags & 0x80) != 0) reported = 0xFFFFFF00u;

  const std::vector<std::string> saved =
      SavedStrings(type, stored, (flags & 1) != 0, reported);

  sim::SimOs os;
  platform::SetOs(&os);
  os.PutValue(platform::kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
              type, stored);
  if ((flags & 1) != 0) {
    os.ReportSize(platform::kHkeyCurrentUser, kSavedPagingKey,
                  kPagingFilesValue, reported);
  }
  if ((flags & 2) != 0) os.DenyWrite(platform::kHkeyLocalMachine, kMachinePagingKey);
  if ((flags & 4) != 0) os.FailCall("RegQueryValueExA", 5, 1 + (flags >> 4) % 4);

  const RegValue read =
      GetValue(platform::kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue);
  Check(os.open_keys() == 0);
  if (read.is_text()) Check(read.text().size() <= stored.size() + reported);

  const std::string before = "C:\\old.sys 1 1" + std::string(2, '\0');
  os.PutValue(platform::kHkeyLocalMachine, kMachinePagingKey, kPagingFilesValue,
              platform::kRegMultiSz, before);
  RestorePagingFiles();
  Check(os.open_keys() == 0);
  const auto machine = os.ValueOf(platform::kHkeyLocalMachine, kMachinePagingKey,
                                  kPagingFilesValue);
  Check(machine.has_value());
  const bool restored = ListStrings(machine->bytes) == saved;
  const auto copy = os.ValueOf(platform::kHkeyCurrentUser, kSavedPagingKey,
                               kPagingFilesValue);
  if (saved.empty()) {
    // Nothing to restore: both lists stay.
    Check(machine->bytes == before);
    Check(copy.has_value());
  } else {
    Check(machine->bytes == before || restored);
  }
  if (copy) {
    Check(copy->type == type && copy->bytes == stored);
  } else {
    // The copy goes only once the machine list holds its strings.
    Check(!saved.empty() && restored);
    // Those of a list are the strings its bytes held, every character of
    // them whatever read them, and the machine's list ends as a list does.
    if (type == platform::kRegMultiSz) {
      Check(ListStrings(machine->bytes) == ListStrings(stored));
      Check(machine->bytes.size() >= 2 &&
            machine->bytes.compare(machine->bytes.size() - 2, 2,
                                   std::string(2, '\0')) == 0);
    }
  }
  // With nothing in the way, a copy with strings is put back and goes. A
  // first string that is empty is left out: whether such a list counts as
  // holding strings is the restore's own rule.
  const bool hindered = (flags & 6) != 0;
  if (!hindered && !saved.empty() && !saved.front().empty()) {
    Check(restored);
    Check(!copy.has_value());
  }
  platform::SetOs(nullptr);
  return 0;
}
