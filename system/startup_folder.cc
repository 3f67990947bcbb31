#include "system/startup_folder.h"

#include "platform/os.h"
#include "system/path_text.h"
#include "system/registry.h"

namespace {

// What User Shell Folders says of the folder.
struct UserShellFolder {
  bool absent = false;  // no such key or value: the cache may speak
  std::string folder;   // empty where it names none that can be used
};

UserShellFolder ReadUserShellFolder() {
  const ValueRead read = ReadFolderValue(
      platform::kHkeyCurrentUser, kUserShellFoldersKey, kShellStartupValue);
  if (!read.found) return {read.code == platform::kErrorFileNotFound, {}};
  const std::string text = FirstString(read.value);
  // The shell reads the value, and its expansion, into MAX_PATH
  // characters: a longer one is none of its places.
  if (!platform::PathFits(text)) return {};
  if (read.type != platform::kRegExpandSz) return {false, text};
  std::string expanded;
  if (!platform::TheOs().ExpandEnvironmentStrings(text, &expanded)) return {};
  return {false, expanded};
}

}  // namespace

ShellStartup ShellStartupFolder() {
  std::string answer;
  if (platform::TheOs().GetStartupFolder(&answer)) {
    answer = WithoutTrailingBackslashes(answer);
    if (!answer.empty()) return {answer, StartupSource::kShell};
  }
  // The shell's own record of the place comes next. The cache is only what
  // the shell last wrote there, and speaks only where that record is not
  // there at all (a 98 that keeps the place in the cache alone): one that
  // is there but cannot be read or used leaves the folder unknown.
  const UserShellFolder user = ReadUserShellFolder();
  if (const std::string folder = WithoutTrailingBackslashes(user.folder);
      !folder.empty()) {
    return {folder, StartupSource::kUserShellFolders};
  }
  if (!user.absent) return {};
  if (const std::string folder = WithoutTrailingBackslashes(FirstString(
          GetValue(platform::kHkeyCurrentUser, kShellFoldersKey,
                   kShellStartupValue)));
      !folder.empty()) {
    return {folder, StartupSource::kShellFolders};
  }
  return {};
}
