// The start-up shortcut qva.lnk in one folder: the one act on it that
// qva.exe and qvstage.exe share, deleting it, with one reading of what
// Windows answers, so that both programs agree on what a place holds.
#ifndef QVA_SYSTEM_SHORTCUT_H_
#define QVA_SYSTEM_SHORTCUT_H_

#include <string>

#include "system/registry.h"

inline constexpr char kShortcutName[] = "\\qva.lnk";

// What a place holds after an attempt to delete the shortcut there.
enum class ShortcutAttempt {
  kNoPlace,   // no folder named: nothing was asked
  kGone,      // it was there and is deleted
  kNotThere,  // Windows says the path can name no file
  kStays,     // it is there and could not be deleted
  kMayStay,   // Windows would not say whether it is there, or the path is
              // too long to ask about
};

// Whether a shortcut is, or may be, left at the place: the shell would
// start qva.exe from it at the next log-on.
inline bool Remains(ShortcutAttempt attempt) {
  return attempt == ShortcutAttempt::kStays ||
         attempt == ShortcutAttempt::kMayStay;
}

// Deletes `folder`\qva.lnk, a read-only one too: when the deletion is
// refused, its attributes are set to normal and it is deleted again. What
// SetFileAttributesA answers decides what the place holds: success means
// the file is there; ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_INVALID_DRIVE, ERROR_INVALID_NAME and ERROR_BAD_PATHNAME mean the
// path can name no file; any other code leaves it open. An empty folder
// names no place (kNoPlace): "\qva.lnk" would be a file of no one's in the
// root of the current drive. A path of MAX_PATH characters or more is not
// handed to Windows, and the shortcut may be there.
ShortcutAttempt DeleteShortcutIn(const std::string& folder);

// What a place holds as a look at it finds, changing nothing: what the
// next deletion there meets. The reading of Windows's answer is
// DeleteShortcutIn's: a code that names no file is none, any other leaves
// it open; a path too long to ask about is not asked.
enum class ShortcutLook {
  kNoPlace,     // no folder named
  kThere,       // a shortcut, which a deletion takes
  kReadOnly,    // one whose attributes are set to normal before it goes
  kFolder,      // a folder of that name, which stays
  kNone,        // Windows says the path names no file
  kCannotTell,  // Windows would not say, or the path is too long to ask
};
ShortcutLook LookForShortcutIn(const std::string& folder);

// Whether two folders are one, as Windows compares paths, by character
// (path_text.h): without regard to the case of ASCII letters or to
// trailing backslashes. Two spellings
// it cannot tell apart this way (a short 8.3 name, another case of a
// letter beyond ASCII) count as two folders, each looked in.
bool SameFolder(const std::string& a, const std::string& b);

// The places a job's shortcut may lie in, as both programs look in them:
// the stored StartupFolder, and the Startup folder the shell names. One
// folder named by both is one place, looked in once: under the stored
// spelling, or under the shell's where the stored one is too long to ask
// about (trailing backslashes can make it so) and the shell's is not. An
// empty folder names no place.
struct ShortcutPlaces {
  std::string stored;  // empty where the shell's look speaks for it
  std::string shell;   // empty where the stored look speaks for it
};
ShortcutPlaces PlacesToLookIn(const std::string& stored,
                              const std::string& shell);

#endif  // QVA_SYSTEM_SHORTCUT_H_
