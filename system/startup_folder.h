// The user's Startup folder as the shell names it, learnt the way the shell
// itself does: the one answer qva.exe and qvstage.exe both take.
#ifndef QVA_SYSTEM_STARTUP_FOLDER_H_
#define QVA_SYSTEM_STARTUP_FOLDER_H_

#include <string>

// Where the shell keeps the user's folders: User Shell Folders holds their
// places (REG_EXPAND_SZ, or REG_SZ), Shell Folders a copy that the shell
// writes for old programs when it is asked, and that may be stale or gone.
inline constexpr char kUserShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell "
    "Folders";
inline constexpr char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr char kShellStartupValue[] = "Startup";

// Which source named the folder.
enum class StartupSource {
  kShell,             // the shell's own answer (SHGetSpecialFolderPathA)
  kUserShellFolders,  // the shell gave none: its User Shell Folders value
  kShellFolders,      // neither: the Shell Folders cache
  kNone,              // no source names a folder
};

struct ShellStartup {
  std::string folder;  // without trailing backslashes; empty with kNone
  StartupSource source = StartupSource::kNone;
};

// The shell's answer first: it is what the shell starts the folder's items
// from. Only where it gives none (a folder that is not there, a shell
// without the call) the User Shell Folders value, a REG_SZ or an expanded
// REG_EXPAND_SZ up to its first NUL, where it and its expansion fit
// MAX_PATH, as the shell reads it. Only where that value is not there at
// all (Windows says so of it or its key) the cache, as a setting is read (a
// REG_SZ, or a REG_MULTI_SZ's first string, up to its first NUL); a value
// there that cannot be read or used names no folder. An answer of only
// backslashes is none. A folder too long for its shortcut's path is named
// all the same: that place cannot be looked in, and may hold one.
ShellStartup ShellStartupFolder();

#endif  // QVA_SYSTEM_STARTUP_FOLDER_H_
