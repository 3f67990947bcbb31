#include "system/shortcut.h"

#include <cstdint>

#include "platform/os.h"
#include "system/path_text.h"

namespace {

// What SetFileAttributesA says of a path that can name no file: the file,
// the folder or the drive is not there, or Windows rejects the name (a
// folder stored in quotes, say). Every other refusal (a drive not ready, a
// network path out of reach, access denied) leaves it open whether the
// shortcut is there.
bool NamesNoFile(long error) {
  constexpr long kErrorInvalidDrive = 15;
  constexpr long kErrorInvalidName = 123;
  constexpr long kErrorBadPathname = 161;
  return error == platform::kErrorFileNotFound ||
         error == platform::kErrorPathNotFound || error == kErrorInvalidDrive ||
         error == kErrorInvalidName || error == kErrorBadPathname;
}

}  // namespace

ShortcutAttempt DeleteShortcutIn(const std::string& folder) {
  if (folder.empty()) return ShortcutAttempt::kNoPlace;
  const std::string shortcut = folder + kShortcutName;
  if (!platform::PathFits(shortcut)) return ShortcutAttempt::kMayStay;
  platform::Os& os = platform::TheOs();
  if (os.DeleteFile(shortcut)) return ShortcutAttempt::kGone;
  // Windows refuses to delete a read-only file; without the attribute it
  // goes. A shortcut that was never there fails here, and only Windows
  // saying so counts as not there: a locked or guarded one stays.
  const long cleared =
      os.SetFileAttributes(shortcut, platform::kFileAttributeNormal);
  if (cleared == platform::kErrorSuccess && os.DeleteFile(shortcut)) {
    return ShortcutAttempt::kGone;
  }
  // Attributes changed are those of a file that is there.
  if (cleared == platform::kErrorSuccess) return ShortcutAttempt::kStays;
  return NamesNoFile(cleared) ? ShortcutAttempt::kNotThere
                              : ShortcutAttempt::kMayStay;
}

ShortcutLook LookForShortcutIn(const std::string& folder) {
  if (folder.empty()) return ShortcutLook::kNoPlace;
  const std::string shortcut = folder + kShortcutName;
  if (!platform::PathFits(shortcut)) return ShortcutLook::kCannotTell;
  std::uint32_t attributes = 0;
  const long code = platform::TheOs().GetFileAttributes(shortcut, &attributes);
  if (code == platform::kErrorSuccess) {
    if ((attributes & platform::kFileAttributeDirectory) != 0) {
      return ShortcutLook::kFolder;
    }
    if ((attributes & platform::kFileAttributeReadOnly) != 0) {
      return ShortcutLook::kReadOnly;
    }
    return ShortcutLook::kThere;
  }
  return NamesNoFile(code) ? ShortcutLook::kNone : ShortcutLook::kCannotTell;
}

ShortcutPlaces PlacesToLookIn(const std::string& stored,
                              const std::string& shell) {
  if (!SameFolder(shell, stored)) return {stored, shell};
  if (platform::PathFits(stored + kShortcutName) ||
      !platform::PathFits(shell + kShortcutName)) {
    return {stored, std::string()};
  }
  return {std::string(), shell};
}

bool SameFolder(const std::string& a, const std::string& b) {
  return SamePathText(WithoutTrailingBackslashes(a),
                      WithoutTrailingBackslashes(b));
}
