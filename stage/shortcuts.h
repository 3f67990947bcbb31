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

// Deletes qva.lnk in the places qva.exe looks in (PlacesToLookIn): the
// stored folder, then the shell's. A folder that names no place is left out.
std::vector<ShortcutPlace> DeleteShortcuts(const std::string& stored,
                                           const std::string& shell);

// Whether any place holds a shortcut that stays, or may.
bool AnyRemains(const std::vector<ShortcutPlace>& places);

// Whether the deletions changed the machine: a shortcut went, or one that
// stays had its attributes set to normal on the way.
bool AnyChanged(const std::vector<ShortcutPlace>& places);

// One line for the user on what the place holds now.
std::string PlaceLine(const ShortcutPlace& place);

#endif  // QVA_STAGE_SHORTCUTS_H_
