// The places a staged job's shortcut may lie in, and their deletion: the
// earlier job's stored StartupFolder and the shell's Startup folder, each
// folder once, by the one deletion qva.exe makes too (DeleteShortcutIn).
#ifndef QVA_STAGE_SHORTCUTS_H_
#define QVA_STAGE_SHORTCUTS_H_

#include <string>
#include <vector>

#include "system/shortcut.h"

struct ShortcutPlace {
  std::string folder;
  ShortcutAttempt attempt = ShortcutAttempt::kNoPlace;
};

// The folder that qv\Settings names in StartupFolder, as qva.exe reads it
// (empty when none is stored: no job, or none stored there). False, with
// the code Windows gave, when it is there but cannot be read: the earlier
// job's shortcut may then be anywhere.
bool ReadStoredStartupFolder(std::string* folder, long* code);

// Deletes qva.lnk in each folder that names a place, each folder once,
// in the order given.
std::vector<ShortcutPlace> DeleteShortcuts(
    const std::vector<std::string>& folders);

// Whether any place holds a shortcut that stays, or may.
bool AnyRemains(const std::vector<ShortcutPlace>& places);

// One line for the user on what the place holds now.
std::string PlaceLine(const ShortcutPlace& place);

#endif  // QVA_STAGE_SHORTCUTS_H_
