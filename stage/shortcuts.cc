/*
 * Finds and deletes the shortcuts that would start a staged job, then interprets the outcome for
 * Remove. DeleteShortcuts stores one attempt per folder, and the functions after it only read
 * those results. The stored folder comes from the settings key, so it must be read before that key
 * is deleted.
 */
#include "stage/shortcuts.h"

#include "platform/os.h"
#include "run/settings.h"
#include "stage/stage.h"
#include "system/registry.h"

bool ReadStoredStartupFolder(std::string* folder, long* code) {
  const ValueRead read =
      ReadValue(platform::kHkeyCurrentUser, kSettingsKey, kStartupFolderName);
  *code = read.code;
  // The code still holds the not-found error although the result is true, so callers must go by
  // the return value.
  if (!read.found && read.code == platform::kErrorFileNotFound) {
    folder->clear();
    return true;
  }
  // A string that is there but whose text Windows refused may name any
  // folder. One qva.exe would not read as a folder (another type, more
  // than 1 MiB) names none for it either.
  const bool string = read.type == platform::kRegSz ||
                      read.type == platform::kRegMultiSz;
  // With error 5, a value not found or a REG_SZ fails here and leaves the folder untouched, while
  // a REG_BINARY that was found goes on to FirstString.
  if (read.code != platform::kErrorSuccess && (!read.found || string)) {
    return false;
  }
  *folder = FirstString(read.value);
  return true;
}

std::vector<ShortcutPlace> DeleteShortcuts(const std::string& stored,
                                           const std::string& shell) {
  const ShortcutPlaces look = PlacesToLookIn(stored, shell);
  std::vector<ShortcutPlace> places;
  // If both folders are empty the result is empty too; AnyRemains and AnyChanged are then false,
  // and Remove goes on to the keys.
  for (const std::string& folder : {look.stored, look.shell}) {
    if (!folder.empty()) places.push_back({folder, DeleteShortcutIn(folder)});
  }
  return places;
}

bool AnyRemains(const std::vector<ShortcutPlace>& places) {
  for (const ShortcutPlace& place : places) {
    if (Remains(place.attempt)) return true;
  }
  return false;
}

bool AnyChanged(const std::vector<ShortcutPlace>& places) {
  for (const ShortcutPlace& place : places) {
    // kMayStay does not count as a change: when it is the sole result, Remove answers with
    // FailUnchanged instead of Fail.
    if (place.attempt == ShortcutAttempt::kGone ||
        place.attempt == ShortcutAttempt::kStays) {
      return true;
    }
  }
  return false;
}

std::string PlaceLine(const ShortcutPlace& place) {
  const std::string path = place.folder + kShortcutName;
  switch (place.attempt) {
    case ShortcutAttempt::kGone:
      return "Deleted the shortcut " + path + ".";
    case ShortcutAttempt::kStays:
      return "The shortcut " + path +
             " stays: Windows refused to delete it (another program may "
             "hold it open).";
    case ShortcutAttempt::kMayStay:
      return "The shortcut " + path +
             " may still be there: Windows would not say (a drive not ready, "
             "a network path out of reach, rights that forbid the look), or "
             "the path is too long to ask about.";
    // There is no default case, so an attempt value added without its own case would also be
    // reported as no shortcut.
    case ShortcutAttempt::kNotThere:
    case ShortcutAttempt::kNoPlace:
      break;
  }
  return "No shortcut in " + place.folder + ".";
}
