// qvstage.exe under the law qva.exe is held to: every seam call of every
// job of the table failed in turn (once for each failure code it gives),
// every pair of calls failed (the second among the calls the run with the
// first failure made), and every run cut off after every call that changed
// the machine. Each state, as a power cut or a killed console would leave
// it, and each run's end, is held to:
//   a. no qva.lnk that the shell would start (in the earlier job's stored
//      StartupFolder, or in the shell's Startup folder, where the new one
//      goes), or that Windows left open at the run's last look, while
//      qv\Settings is not one job's whole settings: the earlier's, or the
//      new one's as the choices and the machine make it (written down
//      below from the contract, never taken from a run);
//   b. a qv\XP list that the machine does not hold, or that cannot be read
//      and compared, is never deleted or changed; nor is the machine's own
//      list; a qv\XP that was there before keeps its other values;
//   c. the exit code and what the program says tell what is left: 0 is the
//      whole new job (stage, with its copy under /paging on 2000 and XP) or
//      no job left (remove); 1 and 2 change nothing; 4, and stage's 5 (a
//      list in qv\XP that it did not write), name what is left of a new
//      job, and each shortcut left, by a line that does not say it was
//      deleted; a run that says "Deleted the shortcut X" leaves no X
//      that was there; and the outcome says it changed nothing exactly
//      where nothing changed at any point of the run; `record` changes
//      nothing, and says there is no record only where there is none or
//      Windows said so; `plan` changes nothing, and ends with 0, 6 or 7.
// All of it is read from the simulated machine after the run, never from
// what the program believed.
//
// What the sweep cannot ask for: a read that Windows answers with "not
// found" for a key or value that is there. The stored StartupFolder read so
// names no place for the earlier job's shortcut, which then stays unseen,
// as it would for qva.exe; where the shell gives no answer, a User Shell
// Folders value so read leaves the folder to the cache, which may be stale; a key that a refused deletion left, looked at
// again and told gone, is gone for the program; and a copy in qv\XP that
// both looks before the write are told is not there is written over.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/os.h"
#include "platform/sim/sim_os.h"
#include "stage/outcome.h"
#include "stage/stage.h"
#include "system/startup_folder.h"
#include "tasks/paging_files.h"
#include "tests/sweep_oracle.h"

namespace {

using namespace std::string_literals;
using platform::kHkeyCurrentUser;
using platform::kHkeyLocalMachine;
using sweep::KeyIn;
using sweep::State;
using sweep::Values;

constexpr char kShell[] = "C:\\WINDOWS\\Start Menu\\Programs\\StartUp";
constexpr char kAllUsers[] =
    "C:\\WINDOWS\\All Users\\Start Menu\\Programs\\StartUp";
const char kStaleStartup[] = "C:\\OLD\\Start Menu\\Programs\\StartUp";
const std::string kMachineList =
    "C:\\pagefile.sys 384 768\0D:\\pagefile.sys 0 0\0\0"s;
const std::string kSettingsPath =
    "hkcu\\software\\vb and vba program settings\\qv\\settings";
const std::string kCopyPath =
    "hkcu\\software\\vb and vba program settings\\qv\\xp";
const std::string kRecordPath =
    "hkcu\\software\\vb and vba program settings\\qv\\lastrun";
const std::string kMachinePath =
    "hklm\\system\\currentcontrolset\\control\\session manager\\memory "
    "management";

// The earlier job: none; its StartupFolder the shell's; another folder
// (all users'); none stored; the shell's spelled too long to ask about.
enum class Earlier { kNone, kSameFolder, kOtherFolder, kNoFolder, kTooLong };
// What qv\XP holds: nothing; a list the machine holds; one it does not; one
// that cannot be read; other values without a list.
enum class Copy { kNone, kMachines, kForeign, kUnreadable, kOtherValues };

struct StageJob {
  const char* name;
  platform::OsVersion version;
  bool nine_x;  // Windows 98/ME's rules
  const char* command;
  Earlier earlier;
  Copy copy;
  bool stray_in_shell = false;  // a qva.lnk in the shell's folder as well
  // The Shell Folders cache names an old folder, which holds a qva.lnk of
  // no one's; User Shell Folders names the shell's own, as the shell does.
  bool stale_cache = false;
};

void PrintTo(const StageJob& job, std::ostream* out) { *out << job.name; }

constexpr platform::OsVersion kWin98 = {4, 10, 0x040A08AE, false};
constexpr platform::OsVersion kWinMe = {4, 90, 0x045A0BB8, false};
constexpr platform::OsVersion kWin2000 = {5, 0, 2195, true};
constexpr platform::OsVersion kWinXp = {5, 1, 2600, true};

const StageJob kJobs[] = {
    {"stage_98_restart", kWin98, true, "stage /scandisk /paging /restart",
     Earlier::kNone, Copy::kNone},
    {"stage_me_over_an_earlier_job", kWinMe, true, "stage /shutdown /report",
     Earlier::kSameFolder, Copy::kNone},
    {"stage_98_over_a_job_in_another_folder", kWin98, true, "stage /restart",
     Earlier::kOtherFolder, Copy::kNone},
    {"stage_2000_paging", kWin2000, false, "stage /paging /restart",
     Earlier::kNone, Copy::kNone},
    {"stage_2000_over_a_job_in_another_folder", kWin2000, false,
     "stage /paging /restart /report", Earlier::kOtherFolder, Copy::kMachines},
    {"stage_xp_without_paging", kWinXp, false, "stage /reminder",
     Earlier::kSameFolder, Copy::kNone},
    {"stage_xp_paging_over_an_earlier_job", kWinXp, false,
     "stage /paging /restart", Earlier::kSameFolder, Copy::kMachines},
    {"stage_xp_beside_a_foreign_copy", kWinXp, false, "stage /paging /restart",
     Earlier::kSameFolder, Copy::kForeign},
    {"stage_xp_beside_an_unreadable_copy", kWinXp, false, "stage /restart",
     Earlier::kOtherFolder, Copy::kUnreadable},
    {"remove_xp_job", kWinXp, false, "remove", Earlier::kSameFolder,
     Copy::kMachines},
    {"remove_xp_job_beside_a_foreign_copy", kWinXp, false, "remove",
     Earlier::kSameFolder, Copy::kForeign},
    {"remove_98_job_in_another_folder", kWin98, true, "remove",
     Earlier::kOtherFolder, Copy::kNone},
    {"remove_2000_job_beside_an_unreadable_copy", kWin2000, false, "remove",
     Earlier::kOtherFolder, Copy::kUnreadable},
    {"record", kWinXp, false, "record", Earlier::kSameFolder, Copy::kNone},
    {"plan_xp_job", kWinXp, false, "plan", Earlier::kSameFolder,
     Copy::kMachines},
    {"plan_98_job_in_another_folder_beside_a_shell_shortcut", kWin98, true,
     "plan", Earlier::kOtherFolder, Copy::kNone, true},
    {"remove_xp_job_in_another_folder_beside_a_shell_shortcut", kWinXp, false,
     "remove", Earlier::kOtherFolder, Copy::kMachines, true},
    {"remove_98_job_without_a_stored_folder", kWin98, true, "remove",
     Earlier::kNoFolder, Copy::kNone, true},
    {"stage_2000_over_a_job_without_a_stored_folder", kWin2000, false,
     "stage /restart", Earlier::kNoFolder, Copy::kNone, true},
    {"remove_xp_job_stored_too_long", kWinXp, false, "remove",
     Earlier::kTooLong, Copy::kNone},
    {"stage_xp_over_a_job_stored_too_long", kWinXp, false, "stage /reminder",
     Earlier::kTooLong, Copy::kNone},
    {"stage_xp_paging_beside_a_qv_xp_of_other_values", kWinXp, false,
     "stage /paging /restart /report", Earlier::kNone, Copy::kOtherValues},
    {"remove_xp_job_beside_a_qv_xp_of_other_values", kWinXp, false, "remove",
     Earlier::kSameFolder, Copy::kOtherValues},
    {"stage_xp_over_an_earlier_job_beside_a_stale_cache", kWinXp, false,
     "stage /restart", Earlier::kSameFolder, Copy::kNone, false, true},
    {"remove_xp_job_in_another_folder_beside_a_stale_cache", kWinXp, false,
     "remove", Earlier::kOtherFolder, Copy::kNone, true, true},
};

// The folder the earlier job stored; empty where it stored none.
std::string EarlierFolder(const StageJob& job) {
  switch (job.earlier) {
    case Earlier::kSameFolder:
      return kShell;
    case Earlier::kOtherFolder:
      return kAllUsers;
    case Earlier::kTooLong:
      return kShell + std::string(260, '\\');
    case Earlier::kNone:
    case Earlier::kNoFolder:
      break;
  }
  return "";
}

// The folder the earlier job's shortcut lies in, spelled as the shell's.
std::string EarlierLinkFolder(const StageJob& job) {
  return job.earlier == Earlier::kOtherFolder ? kAllUsers : kShell;
}

const std::string kLink = std::string(kShell) + "\\qva.lnk";

// The settings a whole new job of these choices holds on this machine, as
// the contract has `stage` write them: the version as qva.exe reads it,
// the Windows folder and its drive, the shell's Startup folder, and True
// for each option given, False for each not given.
Values NewSettings(const StageJob& job) {
  const std::string command = job.command;
  const auto chosen = [&command](const char* option) {
    return command.find(option) != std::string::npos ? "True" : "False";
  };
  const char* version = job.version.major == 4
                            ? (job.version.minor == 10 ? "4.1" : "4.9")
                            : (job.version.minor == 0 ? "5" : "5.01");
  const std::pair<const char*, std::string> settings[] = {
      {"winver", version},
      {"windir", "C:\\WINDOWS"},
      {"bootdrive", "C:"},
      {"startupfolder", kShell},
      {"scandisk", chosen("/scandisk")},
      {"pagefile", chosen("/paging")},
      {"restart", chosen("/restart")},
      {"shutdown", chosen("/shutdown")},
      {"manual", chosen("/reminder")},
      {"report", chosen("/report")},
  };
  Values values;
  for (const auto& [name, text] : settings) {
    values[name] = {platform::kRegSz, text + '\0'};
  }
  return values;
}

// Whether a whole new job, under /paging on 2000 or XP, keeps the machine's
// list in qv\XP.
bool KeepsCopy(const StageJob& job) {
  return std::string(job.command).find("/paging") != std::string::npos &&
         !job.nine_x;
}

void SetUpJob(const StageJob& job, sim::SimOs& os) {
  if (job.nine_x) {
    os.SetWindows9x(job.version);
  } else {
    os.SetVersion(job.version);
  }
  os.PutFile("C:\\QVA\\qva.exe", {});
  os.PutFile(kShell, sim::SimFile{"", false, false, false, true});
  os.PutFile(kAllUsers, sim::SimFile{"", false, false, false, true});
  os.PutValue(kHkeyLocalMachine, kMachinePagingKey, kPagingFilesValue,
              platform::kRegMultiSz, kMachineList);
  if (job.earlier != Earlier::kNone) {
    const std::pair<const char*, std::string> settings[] = {
        {"WinVer", "5.01"},    {"WinDir", "C:\\WINDOWS"},
        {"BootDrive", "C:"},   {"StartupFolder", EarlierFolder(job)},
        {"ScanDisk", "False"}, {"PageFile", "True"},
        {"Restart", "True"},   {"Shutdown", "False"},
        {"Manual", "False"},   {"Report", "True"}};
    for (const auto& [name, text] : settings) {
      if (job.earlier == Earlier::kNoFolder &&
          std::string(name) == "StartupFolder") {
        continue;
      }
      os.PutString(kHkeyCurrentUser, kSettingsKey, name, text);
    }
    os.PutFile(EarlierLinkFolder(job) + "\\qva.lnk", {"L\0\0\0earlier"s});
    os.PutString(kHkeyCurrentUser, kRecordKey, "Program", "qva 1.00");
    os.PutString(kHkeyCurrentUser, kRecordKey, "Closing", "restart");
  }
  switch (job.copy) {
    case Copy::kMachines:
      os.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                  platform::kRegMultiSz, kMachineList);
      break;
    case Copy::kForeign:
      os.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                  platform::kRegMultiSz, "E:\\only.sys 64 128\0\0"s);
      break;
    case Copy::kUnreadable:
      os.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue, 2,
                  "%SystemDrive%\\pagefile.sys 64 128\0"s);
      break;
    case Copy::kOtherValues:
      os.PutString(kHkeyCurrentUser, kSavedPagingKey, "SavedBy", "qv 2.1");
      break;
    case Copy::kNone:
      break;
  }
  if (job.stray_in_shell) os.PutFile(kLink, {"L\0\0\0stray"s});
  if (job.stale_cache) {
    os.PutString(kHkeyCurrentUser, kShellFoldersKey, kShellStartupValue,
                 kStaleStartup);
    os.PutFile(std::string(kStaleStartup) + "\\qva.lnk", {"L\0\0\0old"s});
    os.SetEnvironmentVariable("windir", "C:\\WINDOWS");
    os.PutValue(kHkeyCurrentUser, kUserShellFoldersKey, kShellStartupValue,
                platform::kRegExpandSz,
                "%windir%\\Start Menu\\Programs\\StartUp\0"s);
  }
  // Keys and files of no one's, which must come through untouched.
  os.PutString(kHkeyCurrentUser, "Control Panel\\Desktop", "Wallpaper",
               "C:\\WINDOWS\\clouds.bmp");
  os.PutFile("C:\\My Documents\\Letter.doc", {"Dear Ann,"});
  os.SetCommandLine("\"C:\\QVA\\QVSTAGE.EXE\" "s + job.command);
  os.SetCallLimit(10000);
  os.KeepSnapshots(true);
}

struct StageRun {
  int code = 0;
  Outcome outcome;
  std::string said;  // what went to either stream
  State end;
  std::vector<State> snapshots;
  std::vector<sim::Call> calls;
  std::size_t calls_made = 0;
  std::map<std::size_t, long> failed;
};

StageRun RunStage(const sim::SimOs& prototype,
                  const std::map<std::size_t, long>& failing) {
  sim::SimOs os = prototype;
  for (const auto& [index, code] : failing) os.FailCallAt(index, code);
  platform::SetOs(&os);
  StageRun run;
  run.code = StageMain(&run.outcome);
  platform::SetOs(nullptr);
  run.failed = failing;
  run.said = os.output() + os.errors();
  run.end = os.State();
  run.snapshots = os.snapshots();
  run.calls = os.calls();
  run.calls_made = os.calls_made();
  return run;
}

bool SameKey(const State& a, const State& b, const std::string& path) {
  const Values* x = KeyIn(a, path);
  const Values* y = KeyIn(b, path);
  return (x == nullptr) == (y == nullptr) && (x == nullptr || *x == *y);
}

bool SameFiles(const State& a, const State& b) {
  if (a.files.size() != b.files.size()) return false;
  for (const auto& [path, file] : a.files) {
    const auto it = b.files.find(path);
    if (it == b.files.end() || it->second.content != file.content) return false;
  }
  return true;
}

class StageSweep : public ::testing::TestWithParam<StageJob> {
 protected:
  void Find(const std::string& what) { findings_.push_back(what); }
  void ReportFindings() {
    for (std::size_t k = 0; k < findings_.size() && k < 40; ++k) {
      ADD_FAILURE() << findings_[k];
    }
  }

  // The shortcut paths the shell would start: the shell's own, and the
  // earlier job's stored folder where that is another, unless the run was
  // told it is not there.
  std::vector<std::string> Links(const StageJob& job,
                                 const StageRun& run) const {
    std::vector<std::string> links;
    if (!ShellFolderHidden(run)) links.push_back(kLink);
    if (job.earlier == Earlier::kOtherFolder && !StoredFolderHidden(run)) {
      links.push_back(EarlierFolder(job) + "\\qva.lnk");
    }
    return links;
  }

  // Whether a failed call answered "not found" for a key or value whose
  // name holds `part` (in lower case): the program was told it is not there.
  static bool AnsweredNotFound(const StageRun& run, const std::string& part) {
    for (const auto& [index, code] : run.failed) {
      if (code != platform::kErrorFileNotFound || index > run.calls.size())
        continue;
      for (const std::string& arg : run.calls[index - 1].args) {
        if (sim::SimOs::Lower(arg).find(part) != std::string::npos) return true;
      }
    }
    return false;
  }
  // How many failed calls answered "not found" about the copy.
  static int CopyHidden(const StageRun& run) {
    int told = 0;
    for (const auto& [index, code] : run.failed) {
      if (code != platform::kErrorFileNotFound || index > run.calls.size())
        continue;
      for (const std::string& arg : run.calls[index - 1].args) {
        const std::string lower = sim::SimOs::Lower(arg);
        if (lower.find("qv\\xp") != std::string::npos ||
            lower.find("\"pagingfiles\"") != std::string::npos) {
          ++told;
          break;
        }
      }
    }
    return told;
  }
  // The shell gave no answer, and its own record of the place was told
  // not there: the cache then names the folder, stale or not.
  static bool ShellFolderHidden(const StageRun& run) {
    bool shell_failed = false;
    for (const auto& [index, code] : run.failed) {
      shell_failed = shell_failed || (index <= run.calls.size() &&
                                      run.calls[index - 1].name == "GetStartupFolder");
    }
    return shell_failed && (AnsweredNotFound(run, "user shell folders") ||
                            AnsweredNotFound(run, "\"startup\""));
  }
  static bool StoredFolderHidden(const StageRun& run) {
    return AnsweredNotFound(run, "qv\\settings") ||
           AnsweredNotFound(run, "\"startupfolder\"");
  }

  // a and b in one state. `end`: the run's end, where a link that Windows
  // left open at the last look counts as one that is there.
  void CheckState(const StageJob& job, const StageRun& run, const State& before,
                  const State& now, bool end, const std::string& where) {
    bool linked = false;
    for (const std::string& link : Links(job, run)) {
      linked = linked || sweep::HasFile(now, link) ||
               (end && sweep::LastLookUnanswered(run.calls, link, run.failed, ""));
    }
    const Values* settings = KeyIn(now, kSettingsPath);
    if (linked && !SameKey(now, before, kSettingsPath) &&
        !(settings != nullptr && *settings == NewSettings(job))) {
      Find(where +
           ": a shortcut the shell would start beside qv\\Settings that "
           "is no job's whole settings");
    }
    if ((job.copy == Copy::kForeign || job.copy == Copy::kUnreadable) &&
        CopyHidden(run) < 2 && !SameKey(now, before, kCopyPath)) {
      Find(where +
           ": the copy in qv\\XP, which the machine does not hold, changed");
    }
    if (job.copy == Copy::kOtherValues) {
      const Values* copy = KeyIn(now, kCopyPath);
      if (copy == nullptr || copy->count("savedby") == 0) {
        Find(where + ": qv\\XP lost a value it held before the run");
      }
    }
    if (!SameKey(now, before, kMachinePath)) {
      Find(where + ": the machine's paging-file list changed");
    }
  }

  // Every "Deleted the shortcut X." holds: X was there, and is gone, or
  // holds the new shortcut in its place.
  void CheckDeletions(const StageRun& run, const State& before,
                      const std::string& where) {
    const std::string marker = "Deleted the shortcut ";
    for (std::size_t at = run.said.find(marker); at != std::string::npos;
         at = run.said.find(marker, at + 1)) {
      const std::size_t start = at + marker.size();
      const std::size_t end = run.said.find(".\r\n", start);
      const std::string path = run.said.substr(start, end - start);
      const std::string key = sim::SimOs::Lower(path);
      const bool was = sweep::HasFile(before, path);
      const bool same = sweep::HasFile(run.end, path) &&
                        run.end.files.at(key).content ==
                            (was ? before.files.at(key).content : "");
      if (!was || same) {
        Find(where + ": says it deleted " + path + ", which " +
             (was ? "is still there" : "was never there"));
      }
    }
  }

  // Whether a line of what was said names `path` without saying it was
  // deleted: a line for a shortcut that is left.
  static bool NamesLeft(const std::string& said, const std::string& path) {
    const std::string lower_path = sim::SimOs::Lower(path);
    std::size_t start = 0;
    while (start < said.size()) {
      std::size_t end = said.find('\n', start);
      if (end == std::string::npos) end = said.size();
      const std::string line = sim::SimOs::Lower(said.substr(start, end - start));
      if (line.find(lower_path) != std::string::npos &&
          line.rfind("deleted the shortcut ", 0) != 0) {
        return true;
      }
      start = end + 1;
    }
    return false;
  }

  // c, at the run's end.
  void CheckEnd(const StageJob& job, const StageRun& run, const State& before,
                const std::string& where, bool said_anything) {
    const std::string command = job.command;
    const bool unchanged =
        SameFiles(run.end, before) && run.end.keys == before.keys;
    // No change at any point of the run: then, and only then, a refusal
    // says it changed nothing.
    const bool never_changed = run.snapshots.empty() && unchanged;
    if (run.outcome.changed_nothing && !never_changed) {
      Find(where + ": the outcome says nothing changed, but the run changed "
                   "the machine");
    }
    if (run.code != kStageDone && never_changed &&
        !run.outcome.changed_nothing) {
      Find(where + ": code " + std::to_string(run.code) +
           " changed nothing, and the outcome does not say so");
    }
    if (said_anything) CheckDeletions(run, before, where);
    // Only stage gathers facts that make a machine unfit; record changes
    // nothing, and refuses (4) only where Windows would not read it; plan
    // changes nothing, and says a job runs, runs with warnings, or is none.
    const bool staging = command.rfind("stage", 0) == 0;
    const bool looks = command == "record" || command == "plan";
    if ((!staging && run.code == kStageUnfit) ||
        (command == "record" && run.code != kStageDone &&
         run.code != kStageRefused) ||
        (command == "plan" && run.code != kStageDone &&
         run.code != kPlanWarnings && run.code != kPlanNoJob)) {
      Find(where + ": code " + std::to_string(run.code) + " for " + command);
    }
    // No record is said only where Windows said there is none, or where
    // the record holds none of the values it prints.
    const Values* record = KeyIn(run.end, kRecordPath);
    if (command == "record" && run.code == kStageDone && said_anything &&
        run.said.find("No record") != std::string::npos && record != nullptr &&
        !record->empty() && !AnsweredNotFound(run, "qv\\lastrun") &&
        !AnsweredNotFound(run, "\"program\"") &&
        !AnsweredNotFound(run, "\"closing\"")) {
      Find(where + ": says there is no record, but qv\\LastRun holds one");
    }
    if (run.code == kStageUsage || run.code == kStageUnfit || looks) {
      if (!unchanged)
        Find(where + ": code " + std::to_string(run.code) +
             " changed the machine");
      return;
    }
    if (run.code == kStageDone && staging) {
      const Values* settings = KeyIn(run.end, kSettingsPath);
      if (settings == nullptr || *settings != NewSettings(job) ||
          !sweep::HasFile(run.end, kLink)) {
        Find(where + ": code 0, but the new job is not whole");
      }
      const Values* copy = KeyIn(run.end, kCopyPath);
      const bool has_copy = copy != nullptr && copy->count("pagingfiles") != 0;
      if (KeepsCopy(job) &&
          (!has_copy || copy->at("pagingfiles") !=
                            std::make_pair(std::uint32_t{platform::kRegMultiSz},
                                           kMachineList))) {
        Find(where + ": code 0 with /paging, but qv\\XP does not keep the "
                     "machine's list");
      }
      return;
    }
    if (run.code == kStageDone) {  // remove
      for (const std::string& l : Links(job, run)) {
        if (sweep::HasFile(run.end, l))
          Find(where + ": code 0, but " + l + " is left");
      }
      if (KeyIn(run.end, kSettingsPath) != nullptr &&
          !AnsweredNotFound(run, "qv\\settings")) {
        Find(where + ": code 0, but qv\\Settings is left");
      }
      const Values* copy = KeyIn(run.end, kCopyPath);
      if (copy != nullptr && copy->count("pagingfiles") != 0 && said_anything &&
          !AnsweredNotFound(run, "qv\\xp") &&
          !AnsweredNotFound(run, "\"pagingfiles\"") &&
          run.said.find("Kept qv\\XP") == std::string::npos) {
        Find(where + ": code 0 leaves qv\\XP without a word");
      }
      return;
    }
    // 5 comes only from stage, where the look at qv\XP before its copy's
    // write finds a list that an earlier look was told is not there.
    if (run.code != kStageRefused &&
        !(staging && run.code == kStageOvertaken)) {
      Find(where + ": code " + std::to_string(run.code));
      return;
    }
    if (!said_anything || unchanged) return;
    // Each thing left that the run made or changed is named; so is each
    // shortcut left.
    const std::pair<std::string, const char*> keys[] = {
        {kSettingsPath, "qv\\Settings"}, {kCopyPath, "qv\\XP"}};
    for (const auto& [path, name] : keys) {
      if (KeyIn(run.end, path) != nullptr && !SameKey(run.end, before, path) &&
          run.said.find(name) == std::string::npos &&
          !(path == kCopyPath && CopyHidden(run) > 0)) {
        Find(where + ": code 4 leaves " + name +
             " without naming it: " + run.said);
      }
    }
    for (const std::string& l : Links(job, run)) {
      if (sweep::HasFile(run.end, l) && !NamesLeft(run.said, l)) {
        Find(where + ": code 4 leaves " + l +
             " without naming it: " + run.said);
      }
    }
  }

  void Check(const StageJob& job, const StageRun& run, const State& before,
             const std::string& what) {
    const std::string where = job.name + " "s + what;
    for (const State& cut : run.snapshots) {
      CheckState(job, run, before, cut, false,
                 where + ", cut after call " + std::to_string(cut.after_call));
    }
    CheckState(job, run, before, run.end, true, where + ", at the end");
    // A refused write to the console leaves nothing said to check.
    bool said = true;
    for (const auto& [index, code] : run.failed) {
      if (index <= run.calls.size() &&
          (run.calls[index - 1].name == "WriteOutput" ||
           run.calls[index - 1].name == "WriteError")) {
        said = false;
      }
    }
    CheckEnd(job, run, before, where, said);
  }

  std::vector<std::string> findings_;
};

std::string Failing(const sim::Call& call, std::size_t index, long code) {
  return "call " + std::to_string(index) + " " + call.ToString() + " failed" +
         (code != 0 ? " with " + std::to_string(code) : "");
}

TEST_P(StageSweep, EveryCallFailedAndEveryCutKeepTheLaw) {
  const StageJob& job = GetParam();
  sim::SimOs prototype;
  SetUpJob(job, prototype);
  const State before = prototype.State();

  const StageRun clean = RunStage(prototype, {});
  const std::size_t n = clean.calls_made;
  ASSERT_EQ(clean.calls.size(), n);
  const bool refuses =
      job.copy == Copy::kForeign || job.copy == Copy::kUnreadable;
  if (std::string(job.command).rfind("stage", 0) == 0) {
    ASSERT_EQ(clean.code, refuses ? kStageUnfit : kStageDone) << clean.said;
  } else if (std::string(job.command) == "plan") {
    ASSERT_TRUE(clean.code == kStageDone || clean.code == kPlanWarnings)
        << clean.said;
  } else {
    ASSERT_EQ(clean.code, kStageDone) << clean.said;
  }
  Check(job, clean, before, "clean run");
  ReportFindings();
  ASSERT_TRUE(findings_.empty())
      << job.name << ": the clean run breaks the law";

  std::size_t runs = 0;
  std::size_t pairs = 0;
  std::size_t cuts = clean.snapshots.size();
  for (std::size_t i = 1; i <= n; ++i) {
    const sim::Call& call = clean.calls[i - 1];
    if (!sim::SimOs::CanFail(call.name)) continue;
    for (const long code : sweep::CodesFor(call.name)) {
      const StageRun run = RunStage(prototype, {{i, code}});
      ++runs;
      cuts += run.snapshots.size();
      const std::string first = Failing(call, i, code);
      Check(job, run, before, first);
      // The same run with a second call failed: the undo's own refusals,
      // and every other path that two refusals open.
      for (std::size_t j = i + 1; j <= run.calls_made; ++j) {
        const sim::Call& second = run.calls[j - 1];
        if (!sim::SimOs::CanFail(second.name)) continue;
        for (const long code2 : sweep::CodesFor(second.name)) {
          const StageRun both = RunStage(prototype, {{i, code}, {j, code2}});
          ++pairs;
          cuts += both.snapshots.size();
          Check(job, both, before,
                first + ", then " + Failing(second, j, code2));
        }
      }
    }
  }
  std::printf(
      "[ StageSweep ] %s: N = %zu calls; %zu failed runs and %zu runs with "
      "two calls failed checked; %zu cut points checked\n",
      job.name, n, runs, pairs, cuts);
  std::fflush(stdout);
  ReportFindings();
  EXPECT_TRUE(findings_.empty()) << findings_.size() << " broken promises";
}

INSTANTIATE_TEST_SUITE_P(Jobs, StageSweep, ::testing::ValuesIn(kJobs),
                         [](const ::testing::TestParamInfo<StageJob>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
