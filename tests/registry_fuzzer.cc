// Feeds arbitrary stored bytes, types and reported sizes to GetValue and to
// the paging-file restore. Beyond the sanitizers' own checks it holds the
// restore to its promise: the saved copy goes only once the machine list
// holds its strings, and nothing is left open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/os.h"
#include "platform/sim/sim_os.h"
#include "system/registry.h"
#include "tasks/paging_files.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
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
  // The saved copy goes only when the machine holds a list of strings.
  if (!os.HasKey(platform::kHkeyCurrentUser, kSavedPagingKey)) {
    Check(!ListStrings(machine->bytes).empty());
  }
  platform::SetOs(nullptr);
  return 0;
}
