// qvstage.exe under the law qva.exe is held to: every seam call of every
// job of the table failed in turn (once for each failure code it gives),
// and every run cut off after every call that changed the machine. Each
// state, as a power cut or a killed console would leave it, and each
// run's end, is held to:
//   a. no qva.lnk that the shell would start (in the earlier job's stored
//      StartupFolder, or in the shell's Startup folder, where the new one
//      goes) while qv\Settings is not one job's whole settings, the
//      earlier's or the new one's;
//   b. a qv\XP list that the machine does not hold, or that cannot be read
//      and compared, is never deleted or changed; nor is the machine's own
//      list;
//   c. the exit code and what the program says tell what is left: 0 is the
//      whole new job (stage) or no job left (remove); 1 and 2 change
//      nothing; 4 names what is left of a new job, and each shortcut left.
// All of it is read from the simulated machine after the run, never from
// what the program believed.
//
// What the sweep cannot ask for: a read that Windows answers with "not
// found" for a value that is there. The stored StartupFolder read so names
// no place for the earlier job's shortcut, which then stays unseen, as it
// would for qva.exe.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/os.h"
#include "platform/sim/sim_os.h"
#include "stage/stage.h"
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
const std::string kMachineList =
    "C:\\pagefile.sys 384 768\0D:\\pagefile.sys 0 0\0\0"s;
const std::string kSettingsPath =
    "hkcu\\software\\vb and vba program settings\\qv\\settings";
const std::string kCopyPath =
    "hkcu\\software\\vb and vba program settings\\qv\\xp";
const std::string kMachinePath =
    "hklm\\system\\currentcontrolset\\control\\session manager\\memory "
    "management";

enum class Earlier { kNone, kSameFolder, kOtherFolder };
enum class Copy { kNone, kMachines, kForeign, kUnreadable };

struct StageJob {
  const char* name;
  platform::OsVersion version;
  bool nine_x;  // Windows 98/ME's rules
  const char* command;
  Earlier earlier;
  Copy copy;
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
};

std::string EarlierFolder(const StageJob& job) {
  switch (job.earlier) {
    case Earlier::kSameFolder:
      return kShell;
    case Earlier::kOtherFolder:
      return kAllUsers;
    case Earlier::kNone:
      break;
  }
  return "";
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
      os.PutString(kHkeyCurrentUser, kStageSettingsKey, name, text);
    }
    os.PutFile(EarlierFolder(job) + "\\qva.lnk", {"L\0\0\0earlier"s});
    os.PutString(kHkeyCurrentUser, kStageRecordKey, "Program", "qva 1.00");
    os.PutString(kHkeyCurrentUser, kStageRecordKey, "Closing", "restart");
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
    case Copy::kNone:
      break;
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
  run.code = StageMain();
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

  // The shortcut paths the shell would start: the earlier job's stored
  // folder, unless the run was told there is none, and the shell's own.
  std::vector<std::string> Links(const StageJob& job,
                                 const StageRun& run) const {
    std::vector<std::string> links = {std::string(kShell) + "\\qva.lnk"};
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
  static bool StoredFolderHidden(const StageRun& run) {
    return AnsweredNotFound(run, "qv\\settings") ||
           AnsweredNotFound(run, "\"startupfolder\"");
  }

  // a and b in one state.
  void CheckState(const StageJob& job, const StageRun& run, const State& before,
                  const State& whole_new, const State& now,
                  const std::string& where) {
    bool linked = false;
    for (const std::string& link : Links(job, run)) {
      linked = linked || sweep::HasFile(now, link);
    }
    if (linked && !SameKey(now, before, kSettingsPath) &&
        !(KeyIn(whole_new, kSettingsPath) != nullptr &&
          SameKey(now, whole_new, kSettingsPath))) {
      Find(where +
           ": a shortcut the shell would start beside qv\\Settings that "
           "is no job's whole settings");
    }
    if ((job.copy == Copy::kForeign || job.copy == Copy::kUnreadable) &&
        !SameKey(now, before, kCopyPath)) {
      Find(where +
           ": the copy in qv\\XP, which the machine does not hold, changed");
    }
    if (!SameKey(now, before, kMachinePath)) {
      Find(where + ": the machine's paging-file list changed");
    }
  }

  // c, at the run's end.
  void CheckEnd(const StageJob& job, const StageRun& run, const State& before,
                const State& whole_new, const std::string& where,
                bool said_anything) {
    const std::string command = job.command;
    const bool unchanged =
        SameFiles(run.end, before) && run.end.keys == before.keys;
    // Only stage gathers facts that make a machine unfit; a refusal by
    // Windows is 4, and record prints what it can.
    const bool staging = command.rfind("stage", 0) == 0;
    if ((!staging && run.code == kStageUnfit) ||
        (command == "record" && run.code != kStageDone)) {
      Find(where + ": code " + std::to_string(run.code) + " for " + command);
    }
    if (run.code == kStageUsage || run.code == kStageUnfit ||
        command == "record") {
      if (!unchanged)
        Find(where + ": code " + std::to_string(run.code) +
             " changed the machine");
      return;
    }
    const std::string link = std::string(kShell) + "\\qva.lnk";
    if (run.code == kStageDone && command.rfind("stage", 0) == 0) {
      if (!SameKey(run.end, whole_new, kSettingsPath) ||
          !sweep::HasFile(run.end, link)) {
        Find(where + ": code 0, but the new job is not whole");
      }
      return;
    }
    if (run.code == kStageDone) {  // remove
      for (const std::string& l : Links(job, run)) {
        if (sweep::HasFile(run.end, l))
          Find(where + ": code 0, but " + l + " is left");
      }
      if (KeyIn(run.end, kSettingsPath) != nullptr) {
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
    if (run.code != kStageRefused) {
      Find(where + ": code " + std::to_string(run.code));
      return;
    }
    if (!said_anything) return;
    // Each thing left that the run made or changed is named; so is each
    // shortcut left, unless nothing was changed at all.
    if (unchanged) {
      const std::string said = sim::SimOs::Lower(run.said);
      if (said.find("nothing was changed") == std::string::npos &&
          said.find("nothing was removed") == std::string::npos &&
          said.find("nothing was staged") == std::string::npos &&
          said.find("nothing of the new job stays") == std::string::npos) {
        Find(where +
             ": code 4 with nothing changed, and does not say so: " + run.said);
      }
      return;
    }
    const std::pair<std::string, const char*> keys[] = {
        {kSettingsPath, "qv\\Settings"}, {kCopyPath, "qv\\XP"}};
    for (const auto& [path, name] : keys) {
      if (KeyIn(run.end, path) != nullptr && !SameKey(run.end, before, path) &&
          run.said.find(name) == std::string::npos) {
        Find(where + ": code 4 leaves " + name +
             " without naming it: " + run.said);
      }
    }
    for (const std::string& l : Links(job, run)) {
      if (sweep::HasFile(run.end, l) &&
          sim::SimOs::Lower(run.said).find(sim::SimOs::Lower(l)) ==
              std::string::npos) {
        Find(where + ": code 4 leaves " + l +
             " without naming it: " + run.said);
      }
    }
  }

  void Check(const StageJob& job, const StageRun& run, const State& before,
             const State& whole_new, const std::string& what) {
    const std::string where = job.name + " "s + what;
    for (const State& cut : run.snapshots) {
      CheckState(job, run, before, whole_new, cut,
                 where + ", cut after call " + std::to_string(cut.after_call));
    }
    CheckState(job, run, before, whole_new, run.end, where + ", at the end");
    // A refused write to the console leaves nothing said to check.
    bool said = true;
    for (const auto& [index, code] : run.failed) {
      if (index <= run.calls.size() &&
          (run.calls[index - 1].name == "WriteOutput" ||
           run.calls[index - 1].name == "WriteError")) {
        said = false;
      }
    }
    CheckEnd(job, run, before, whole_new, where, said);
  }

  std::vector<std::string> findings_;
};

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
  } else {
    ASSERT_EQ(clean.code, kStageDone) << clean.said;
  }
  // The new job whole, as a run that is not refused writes it; where the
  // clean run refuses (a copy in the way), as the same machine without that
  // copy takes it, which a run told the copy is not there may write.
  State whole_new = clean.end;
  if (clean.code != kStageDone) {
    StageJob twin = job;
    twin.copy = Copy::kNone;
    sim::SimOs without_copy;
    SetUpJob(twin, without_copy);
    whole_new = RunStage(without_copy, {}).end;
  }
  Check(job, clean, before, whole_new, "clean run");
  ReportFindings();
  ASSERT_TRUE(findings_.empty())
      << job.name << ": the clean run breaks the law";

  std::size_t runs = 0;
  std::size_t cuts = clean.snapshots.size();
  for (std::size_t i = 1; i <= n; ++i) {
    const sim::Call& call = clean.calls[i - 1];
    if (!sim::SimOs::CanFail(call.name)) continue;
    for (const long code : sweep::CodesFor(call.name)) {
      const StageRun run = RunStage(prototype, {{i, code}});
      ++runs;
      cuts += run.snapshots.size();
      Check(job, run, before, whole_new,
            "call " + std::to_string(i) + " " + call.ToString() + " failed" +
                (code != 0 ? " with " + std::to_string(code) : ""));
    }
  }
  std::printf(
      "[ StageSweep ] %s: N = %zu calls; %zu failed runs checked; "
      "%zu cut points checked\n",
      job.name, n, runs, cuts);
  std::fflush(stdout);
  ReportFindings();
  EXPECT_TRUE(findings_.empty()) << findings_.size() << " broken promises";
}

INSTANTIATE_TEST_SUITE_P(Jobs, StageSweep, ::testing::ValuesIn(kJobs),
                         [](const ::testing::TestParamInfo<StageJob>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
