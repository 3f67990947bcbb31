#include "stage/facts.h"

#include <string>
#include <vector>

#include "platform/os.h"
#include "stage/saved_copy.h"
#include "system/path_text.h"
#include "system/registry.h"
#include "system/shortcut.h"
#include "system/startup_folder.h"
#include "tasks/paging_files.h"

namespace {

// The size test guards path[1]. "C:\WINDOWS" passes; a network path such as "\\server\share"
// fails, as its second character is a backslash.
bool NamesDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') ||
          (path[0] >= 'a' && path[0] <= 'z'));
}

// The backslash itself is cut off, so the caller adds its own: "C:\qvstage.exe" gives "C:". A path
// with no backslash gives an empty string.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = LastBackslash(path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

Outcome GatherFacts(const Choices& choices, Facts* facts) {
  platform::Os& os = platform::TheOs();
  platform::OsVersion version;
  if (!os.GetVersionEx(&version)) {
    return Fail(kStageUnfit, "Windows does not say which version it is.");
  }
  facts->windows =
      RunningVersion(version.major, version.minor, version.nt_family);
  if (facts->windows == nullptr) {
    return Fail(kStageUnfit,
                "This is Windows " + std::to_string(version.major) + "." +
                    std::to_string(version.minor) + " (" +
                    (version.nt_family ? "NT family" : "95 family") +
                    "), which qva does not serve: it serves Windows 98, ME, "
                    "2000 and XP.");
  }
  if (!os.DecimalToText(facts->windows->win_ver, &facts->win_ver)) {
    return Fail(kStageUnfit,
                "The version could not be written in the user's locale.");
  }

  std::string windows_folder;
  if (!os.GetWindowsDirectory(&windows_folder)) {
    return Fail(kStageUnfit, "Windows does not name its folder.");
  }
  facts->win_dir = WithoutTrailingBackslashes(windows_folder);
  if (!NamesDrive(facts->win_dir)) {
    return Fail(kStageUnfit, "The Windows folder " + windows_folder +
                                 " is on no drive letter: qva takes the boot "
                                 "drive from it.");
  }
  facts->boot_drive = facts->win_dir.substr(0, 2);

  const ShellStartup startup = ShellStartupFolder();
  if (startup.source == StartupSource::kNone) {
    return Fail(kStageUnfit, std::string(kNoShellStartupFolder) +
                                 ": no log-on would start qva.");
  }
  facts->startup_folder = startup.folder;
  if (!platform::PathFits(facts->startup_folder + kShortcutName)) {
    return Fail(kStageUnfit, "The Startup folder " + facts->startup_folder +
                                 " is too long for the shortcut's path (" +
                                 std::to_string(platform::kMaxPath - 1) +
                                 " characters at most).");
  }

  std::string self;
  if (!os.GetModuleFileName(&self)) {
    return Fail(kStageUnfit, "Windows does not say where qvstage.exe is.");
  }
  facts->qva = FolderOf(self) + "\\qva.exe";
  if (!platform::PathFits(facts->qva) || !os.FileExists(facts->qva)) {
    return Fail(kStageUnfit, "qva.exe is not beside qvstage.exe: " +
                                 facts->qva + " was not found.");
  }

  if (choices.paging && facts->windows->nt_family) {
    // The copy is the machine's list as it stands: paging is not switched
    // off here, so the job restores exactly what the machine has.
    const ValueRead machine = ReadValue(platform::kHkeyLocalMachine,
                                        kMachinePagingKey, kPagingFilesValue);
    // A list that is there, or may be, and that Windows would not give is
    // no machine without paging files.
    const bool string = machine.type == platform::kRegSz ||
                        machine.type == platform::kRegMultiSz;
    if (machine.code != platform::kErrorSuccess &&
        machine.code != platform::kErrorFileNotFound &&
        (!machine.found || string)) {
      return FailUnchanged(
          kStageRefused,
          "Windows refused to read the machine's paging-file list "
          "(PagingFiles under HKEY_LOCAL_MACHINE\\" +
              std::string(kMachinePagingKey) + ", error " +
              std::to_string(machine.code) + "). Nothing was changed.");
    }
    const std::vector<std::string> strings =
        machine.value.is_text() ? ListStrings(machine.value.text())
                                : std::vector<std::string>();
    if (strings.empty() || strings.front().empty()) {
      return Fail(kStageUnfit,
                  "The machine names no paging files (PagingFiles under "
                  "HKEY_LOCAL_MACHINE\\" +
                      std::string(kMachinePagingKey) +
                      "): there is no list to keep for the job.");
    }
    facts->paging_list = machine.value.text();
  }
  const SavedCopy copy = LookAtSavedCopy();
  if (!copy.may_go) {
    return Fail(kStageUnfit,
                copy.why_kept +
                    ". Nothing was changed. Put the list back on the machine, "
                    "or remove qv\\XP yourself, before staging.");
  }
  facts->copy_there = copy.there;
  return {};
}
