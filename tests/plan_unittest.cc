// `qvstage plan` held to the run. For every job of qva.exe's fault sweep
// (tests/sweep_jobs.h), and for a shortcut held open by another program:
// - the machine after the plan is the machine before it, registry, files
//   and initialisation-file writes alike, also with each call the plan
//   makes failed in turn; and a look that Windows refused is said (the
//   plan is not clean), never guessed;
// - the plan taken before a clean run of qva.exe's Main names what that
//   run then does, read from the simulated machine after it, never from
//   the program: the programs started with their command lines, the
//   System.ini and wininit.ini edits, the machine's paging-file list and
//   the saved copy's deletion, the keystrokes, and the closing action,
//   where a shortcut there now may hold a restart back only if the plan
//   says so.
// Three forecasts that a preview made by answering every write with
// success got wrong are rows here: the XP list written back and its copy
// deleted (winxp_paging_shutdown), the held shortcut's reminder in place
// of the restart (winxp_held_shortcut_restart) and the 2000 keys
// (win2000_paging_defrag_restart); WrongForecastsAreCaught shows that
// each wrong one fails its row.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/sim/sim_os.h"
#include "run/main.h"
#include "run/settings.h"
#include "stage/outcome.h"
#include "stage/plan.h"
#include "stage/stage.h"
#include "system/window.h"
#include "tests/sweep_jobs.h"
#include "tests/sweep_oracle.h"

namespace {

using namespace sweep_jobs;
using State = sim::SimOs::PersistentState;

std::vector<Job> PlanJobs() {
  std::vector<Job> jobs = Jobs();
  for (const Job& job : Jobs()) {
    if (std::string(job.name) != "winxp_paging_shutdown") continue;
    Job held = job;
    held.name = "winxp_held_shortcut_restart";
    for (auto& [key, text] : held.settings) {
      if (key == "Restart") text = "True";
      if (key == "Shutdown") text = "False";
    }
    held.locked_shortcut = true;
    held.closing = kReminder;
    jobs.push_back(held);
  }
  return jobs;
}

// The job's machine, with the programs' files there, as a real machine
// holds them (the simulation starts a program that has none).
sim::SimOs Machine(const Job& job) {
  sim::SimOs os;
  SetUpJob(job, os);
  for (const auto& [path, program] : job.programs) {
    os.PutFile(path, sim::SimFile{"MZ"});
    if (sim::SimOs::Lower(path).find("mmc.exe") != std::string::npos) {
      os.PutFile(path.substr(0, path.size() - 7) + "dfrg.msc",
                 sim::SimFile{"<MMC_ConsoleFile/>"});
    }
  }
  os.KeepSnapshots(false);
  return os;
}

bool SameState(const State& a, const State& b) {
  if (a.keys != b.keys || a.profile != b.profile ||
      a.files.size() != b.files.size()) {
    return false;
  }
  for (const auto& [path, file] : a.files) {
    const auto it = b.files.find(path);
    if (it == b.files.end()) return false;
    const sim::SimFile& other = it->second;
    if (file.content != other.content || file.read_only != other.read_only ||
        file.hidden != other.hidden || file.system != other.system ||
        file.directory != other.directory || file.locked != other.locked) {
      return false;
    }
  }
  return true;
}

struct PlanRun {
  int code = 0;
  Outcome outcome;
  std::vector<sim::Call> calls;
  State end;
};

PlanRun RunPlan(const sim::SimOs& prototype, std::size_t fail_at = 0,
                long code = 0) {
  sim::SimOs os = prototype;
  if (fail_at != 0) os.FailCallAt(fail_at, code);
  os.SetCommandLine("\"C:\\QVA\\QVSTAGE.EXE\" plan");
  platform::SetOs(&os);
  PlanRun run;
  run.code = StageMain(&run.outcome);
  platform::SetOs(nullptr);
  run.calls = os.calls();
  run.end = os.State();
  return run;
}

// The looks whose refusal the plan must say: a registry value or key
// Windows would not give, a file it would not answer for, the running
// Windows, the user interface's language, a conversion.
bool MustBeSaid(const std::string& name, long code) {
  return (name == "RegOpenKeyExA" && code == platform::kErrorAccessDenied) ||
         (name == "RegQueryValueExA" && code == platform::kErrorMoreData) ||
         name == "GetFileAttributesA" || name == "GetVersionExA" ||
         name == "GetUserDefaultUILanguage" || name == "TextToBool" ||
         name == "TextToDecimal";
}

class PlanTest : public ::testing::TestWithParam<Job> {
 protected:
  ~PlanTest() override {
    gWindow.reset();
    gWindows.reset();
    platform::SetOs(nullptr);
  }
};

TEST_P(PlanTest, ChangesNothingAlsoWithEachCallFailedAndSaysARefusedLook) {
  const Job& job = GetParam();
  const sim::SimOs prototype = Machine(job);
  const State before = prototype.State();
  const PlanRun clean = RunPlan(prototype);
  EXPECT_TRUE(clean.code == kStageDone || clean.code == kPlanWarnings)
      << clean.outcome.text;
  EXPECT_TRUE(SameState(before, clean.end)) << job.name;
  std::size_t failed = 0;
  for (std::size_t i = 1; i <= clean.calls.size(); ++i) {
    const sim::Call& call = clean.calls[i - 1];
    if (!sim::SimOs::CanFail(call.name)) continue;
    for (const long code : sweep::CodesFor(call.name)) {
      const PlanRun run = RunPlan(prototype, i, code);
      ++failed;
      const std::string what = std::string(job.name) + ": call " +
                               std::to_string(i) + " " + call.ToString() +
                               " failed with " + std::to_string(code);
      EXPECT_TRUE(SameState(before, run.end)) << what << ": the machine changed";
      EXPECT_TRUE(run.code == kStageDone || run.code == kPlanWarnings ||
                  run.code == kPlanNoJob)
          << what << ": code " << run.code;
      if (MustBeSaid(call.name, code)) {
        EXPECT_NE(run.code, kStageDone)
            << what << ": the refusal is not said\n" << run.outcome.text;
      }
    }
  }
  EXPECT_GT(failed, 10u);
}

// --- The forecast against the run -------------------------------------------

struct RunSeen {
  State before;
  State end;
  std::vector<std::string> launched;  // command lines, in order
  std::vector<std::string> keys;
  std::vector<std::string> closing;   // ExitWindowsEx and MessageBoxA calls
};

RunSeen RunQva(const sim::SimOs& prototype) {
  sim::SimOs os = prototype;
  RunSeen seen;
  seen.before = os.State();
  RunMainOn(&os);
  seen.end = os.State();
  for (const auto& launch : os.launches()) {
    seen.launched.push_back(launch.command_line);
  }
  for (const auto& keys : os.keystrokes()) seen.keys.push_back(keys.keys);
  seen.closing = os.Log({"ExitWindowsEx", "MessageBoxA"});
  return seen;
}

std::vector<std::string> ListOf(const State& state, const std::string& key) {
  const sweep::Values* values = sweep::KeyIn(state, key);
  if (values == nullptr || values->count("pagingfiles") == 0) return {};
  return ListStrings(values->at("pagingfiles").second);
}

std::string FileText(const State& state, const std::string& path) {
  const auto it = state.files.find(sim::SimOs::Lower(path));
  return it == state.files.end() ? "" : it->second.content;
}

const std::string kSavedAt = "hkcu\\software\\vb and vba program settings\\qv\\xp";
const std::string kMachineAt =
    "hklm\\system\\currentcontrolset\\control\\session manager\\memory "
    "management";

// Where the forecast and the run part.
std::vector<std::string> Mismatches(const Plan& plan, const RunSeen& run) {
  std::vector<std::string> found;
  std::vector<std::string> programs;
  for (const PlannedProgram& program : plan.programs) {
    if (program.look == FileLook::kThere) programs.push_back(program.command_line);
  }
  if (programs != run.launched) found.push_back("the programs started");
  // System.ini.
  const bool paging_on =
      !run.end.profile.empty() &&
      run.end.profile.begin()->second == "on" && run.end.profile.size() == 1;
  if (paging_on != !plan.system_ini.empty() ||
      (paging_on && run.end.profile.count(sim::SimOs::Lower(
                        plan.system_ini + "|386Enh|Paging")) == 0)) {
    found.push_back("System.ini");
  }
  // wininit.ini: what was appended.
  if (!plan.wininit.empty()) {
    std::string lines;
    for (const std::string& line : plan.wininit_lines) lines += line + "\r\n";
    if (FileText(run.end, plan.wininit) !=
        FileText(run.before, plan.wininit) + lines) {
      found.push_back("wininit.ini");
    }
  } else {
    for (const auto& [path, file] : run.end.files) {
      if (path.find("wininit.ini") != std::string::npos &&
          FileText(run.before, path) != file.content) {
        found.push_back("wininit.ini written");
      }
    }
  }
  // The paging-file list and its saved copy.
  const bool writes = plan.list_chosen && plan.copy.not_written == nullptr;
  if (writes) {
    if (ListOf(run.end, kMachineAt) != plan.copy.strings ||
        sweep::KeyIn(run.end, kSavedAt) != nullptr) {
      found.push_back("the paging-file list and its copy");
    }
  } else if (ListOf(run.end, kMachineAt) != ListOf(run.before, kMachineAt) ||
             (sweep::KeyIn(run.end, kSavedAt) == nullptr) !=
                 (sweep::KeyIn(run.before, kSavedAt) == nullptr)) {
    found.push_back("the paging-file list or its copy changed");
  }
  if (plan.keys != run.keys) found.push_back("the keys");
  // The closing action.
  const std::string restart = kRestart;
  const std::string shutdown = kShutdown;
  const std::string reminder = kReminder;
  std::vector<std::vector<std::string>> allowed;
  switch (plan.closing.action) {
    case Closing::Action::kRestart:
    case Closing::Action::kShutdown: {
      const std::string ends =
          plan.closing.action == Closing::Action::kRestart ? restart : shutdown;
      if (plan.closing.held_back) {
        allowed.push_back({reminder});
      } else {
        allowed.push_back({ends});
        if (plan.may_be_held_back) allowed.push_back({reminder});
      }
      break;
    }
    case Closing::Action::kReminder:
      allowed.push_back({reminder});
      break;
    case Closing::Action::kNone:
      allowed.push_back({});
      break;
  }
  bool closing_allowed = false;
  for (const auto& one : allowed) closing_allowed = closing_allowed || one == run.closing;
  if (!closing_allowed) {
    found.push_back("the closing action " +
                    (run.closing.empty() ? "none" : run.closing.front()));
  }
  return found;
}

// The plan's text names what it forecasts.
std::vector<std::string> Unnamed(const Plan& plan, const std::string& text) {
  std::vector<std::string> missing;
  std::vector<std::string> named;
  for (const PlannedProgram& program : plan.programs) {
    named.push_back(program.command_line);
  }
  for (const std::string& line : plan.wininit_lines) {
    if (!line.empty()) named.push_back(line);
  }
  if (plan.list_chosen && plan.copy.not_written == nullptr) {
    for (const std::string& s : plan.copy.strings) named.push_back(s);
  }
  named.push_back(std::string("Closing: ") +
                  (plan.closing.action == Closing::Action::kNone ? "none"
                   : plan.closing.held_back ||
                           plan.closing.action == Closing::Action::kReminder
                       ? "the reminder box"
                       : "forced " + std::string(ActionName(plan.closing.action))));
  if (!plan.keys.empty()) named.push_back("Keys: Alt+A, then D");
  for (const std::string& name : named) {
    if (text.find(name) == std::string::npos) missing.push_back(name);
  }
  return missing;
}

TEST_P(PlanTest, ForecastNamesWhatTheRunThenDoes) {
  const Job& job = GetParam();
  const sim::SimOs prototype = Machine(job);
  sim::SimOs planned = prototype;
  platform::SetOs(&planned);
  const Plan plan = MakePlan();
  const std::string text = PlanText(plan);
  platform::SetOs(nullptr);
  const RunSeen run = RunQva(prototype);
  for (const std::string& mismatch : Mismatches(plan, run)) {
    ADD_FAILURE() << job.name << ": the plan foretold " << mismatch
                  << " wrong\n" << text;
  }
  for (const std::string& missing : Unnamed(plan, text)) {
    ADD_FAILURE() << job.name << ": the plan does not say " << missing << "\n"
                  << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, PlanTest, ::testing::ValuesIn(PlanJobs()),
                         [](const ::testing::TestParamInfo<Job>& info) {
                           return std::string(info.param.name);
                         });

// The wrong forecasts of a preview that answered every write with success,
// put in place of the plan's own: each fails its row.
TEST(PlanForecast, WrongForecastsAreCaught) {
  struct Wrong {
    const char* job;
    void (*spoil)(Plan*);
  };
  const Wrong wrongs[] = {
      // "PagingList = not restored, copy kept".
      {"winxp_paging_shutdown", [](Plan* p) { p->copy.not_written = kNotRestored; }},
      // "delete qva.lnk, then restart".
      {"winxp_held_shortcut_restart", [](Plan* p) { p->may_be_held_back = false; }},
      // "Keys = none: no focus".
      {"win2000_paging_defrag_restart", [](Plan* p) { p->keys.clear(); }},
  };
  for (const Wrong& wrong : wrongs) {
    for (const Job& job : PlanJobs()) {
      if (std::string(job.name) != wrong.job) continue;
      const sim::SimOs prototype = Machine(job);
      sim::SimOs planned = prototype;
      platform::SetOs(&planned);
      Plan plan = MakePlan();
      platform::SetOs(nullptr);
      const RunSeen run = RunQva(prototype);
      EXPECT_TRUE(Mismatches(plan, run).empty()) << job.name;
      wrong.spoil(&plan);
      EXPECT_FALSE(Mismatches(plan, run).empty()) << job.name;
    }
  }
  gWindow.reset();
  gWindows.reset();
}

// What the plan says where the job and the machine disagree, and its exit
// code, from a job of the sweep's table changed in one way.
struct SayCase {
  const char* label;
  const char* job;
  void (*change)(sim::SimOs*);
  const char* command;
  int code;
  const char* says;
};

void PrintTo(const SayCase& c, std::ostream* out) { *out << c.label; }

class PlanSays : public ::testing::TestWithParam<SayCase> {
 protected:
  ~PlanSays() override { platform::SetOs(nullptr); }
};

TEST_P(PlanSays, WarningsAndExitCodes) {
  const SayCase& c = GetParam();
  for (const Job& job : PlanJobs()) {
    if (std::string(job.name) != c.job) continue;
    sim::SimOs os = Machine(job);
    if (c.change != nullptr) c.change(&os);
    const State before = os.State();
    os.SetCommandLine(std::string("qvstage ") + c.command);
    platform::SetOs(&os);
    Outcome outcome;
    EXPECT_EQ(StageMain(&outcome), c.code) << outcome.text;
    platform::SetOs(nullptr);
    EXPECT_NE(outcome.text.find(c.says), std::string::npos) << outcome.text;
    // The plan is the standard output's, whatever it says.
    if (c.code != kStageUsage) EXPECT_NE(os.output(), "");
    EXPECT_TRUE(SameState(before, os.State()));
    // No path or command line past Windows's limits reaches it.
    EXPECT_TRUE(os.overlong_paths().empty()) << os.overlong_paths().front();
  }
}

void Put(sim::SimOs* os, const char* name, const char* text) {
  os->PutString(platform::kHkeyCurrentUser, kSettingsKey, name, text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanSays,
    ::testing::Values(
        SayCase{"runs_as_staged", "winxp_paging_shutdown", nullptr, "plan",
                kStageDone, "It runs as staged."},
        SayCase{"no_job", "winxp_paging_shutdown",
                [](sim::SimOs* os) {
                  (void)os->RegDeleteKey(platform::kHkeyCurrentUser, kSettingsKey);
                },
                "PLAN", kPlanNoJob, "No job is staged: there is no"},
        SayCase{"a_2000_job_on_xp", "win2000_paging_defrag_restart",
                [](sim::SimOs* os) { os->SetVersion({5, 1, 2600, true}); },
                "plan", kPlanWarnings,
                "WinVer names Windows 2000, but this is Windows XP"},
        SayCase{"a_tool_not_there", "winme_paging_shutdown",
                [](sim::SimOs* os) {
                  (void)os->DeleteFile("C:\\WINDOWS\\Defrag.exe");
                },
                "plan", kPlanWarnings,
                "The defragmenter will not start: C:\\WINDOWS\\Defrag.exe is "
                "not there."},
        // The console starts without its snap-in, and may get its keys.
        SayCase{"a_snap_in_not_there", "win2000_paging_defrag_restart",
                [](sim::SimOs* os) {
                  (void)os->DeleteFile("C:\\WINNT\\system32\\dfrg.msc");
                },
                "plan", kPlanWarnings,
                "The defragmenter console starts, but "
                "C:\\WINNT\\system32\\dfrg.msc is not there for it."},
        SayCase{"a_copy_qva_will_not_write_back", "winxp_paging_shutdown",
                [](sim::SimOs* os) {
                  os->PutValue(platform::kHkeyCurrentUser, kSavedPagingKey,
                               "PagingFiles", platform::kRegMultiSz,
                               std::string("\0\0", 2));
                },
                "plan", kPlanWarnings, "qva.exe does not write it back"},
        SayCase{"a_shortcut_in_neither_place",
                "winxp_shortcut_in_neither_place_restart", nullptr, "plan",
                kPlanWarnings, "No qva.lnk in either place"},
        SayCase{"a_console_that_gets_no_keys",
                "win2000_german_console_restart_report", nullptr, "plan",
                kPlanWarnings,
                "The console will get no keys (none: console in language "
                "0407)"},
        SayCase{"a_truth_value_not_converting", "winxp_paging_shutdown",
                [](sim::SimOs* os) { Put(os, "Shutdown", "yes"); }, "plan",
                kPlanWarnings,
                "Shutdown: \"yes\" does not convert to a truth value; "
                "qva.exe takes False"},
        SayCase{"a_held_shortcut", "winxp_held_shortcut_restart", nullptr,
                "plan", kStageDone,
                "if the shortcut cannot be deleted then, the restart is held "
                "back and the reminder shows"},
        SayCase{"a_reminder_alone_without_winver", "reminder_only",
                [](sim::SimOs* os) {
                  os->PutValue(platform::kHkeyCurrentUser, kSettingsKey,
                               "WinVer", platform::kRegSz, std::string(1, '\0'));
                  (void)os->RegDeleteKey(platform::kHkeyCurrentUser,
                                         kSavedPagingKey);
                },
                "plan", kStageDone,
                "Branch: none: no maintenance, only the closing action."},
        SayCase{"a_version_qva_does_not_serve", "reminder_only",
                [](sim::SimOs* os) { Put(os, "WinVer", "6"); }, "plan",
                kPlanWarnings, "WinVer names no Windows that qva serves"},
        SayCase{"a_windows_folder_of_300_characters",
                "win98_diskcheck_paging_restart",
                [](sim::SimOs* os) {
                  Put(os, "WinDir", ("C:\\" + std::string(297, 'w')).c_str());
                },
                "plan", kPlanWarnings,
                "The disk checker will not start: its path or command line "
                "is too long"},
        SayCase{"a_boot_drive_of_40000_characters", "winme_paging_shutdown",
                [](sim::SimOs* os) {
                  Put(os, "BootDrive", std::string(40000, 'C').c_str());
                },
                "plan", kPlanWarnings,
                "The defragmenter will not start: its path or command line "
                "is too long"},
        SayCase{"a_word_after_plan", "winxp_paging_shutdown", nullptr,
                "plan /now", kStageUsage, "plan takes no option."}),
    [](const ::testing::TestParamInfo<SayCase>& info) {
      return std::string(info.param.label);
    });

// The look at a place foretells what the deletion there meets, by the same
// reading of Windows's answers; a shortcut another program holds open
// looks like any other, and only the deletion learns that it stays.
struct LookCase {
  const char* label;
  std::string folder;
  ShortcutLook look;
  ShortcutAttempt deletion;
};

void PrintTo(const LookCase& c, std::ostream* out) { *out << c.label; }

class LookTest : public ::testing::TestWithParam<LookCase> {
 protected:
  ~LookTest() override { platform::SetOs(nullptr); }
};

TEST_P(LookTest, TheLookForetellsTheDeletion) {
  const LookCase& c = GetParam();
  sim::SimOs os;
  os.PutFile("C:\\Plain\\qva.lnk", sim::SimFile{"L"});
  sim::SimFile read_only{"L"};
  read_only.read_only = true;
  os.PutFile("C:\\ReadOnly\\qva.lnk", read_only);
  sim::SimFile folder;
  folder.directory = true;
  os.PutFile("C:\\Folder\\qva.lnk", folder);
  sim::SimFile held{"L"};
  held.locked = true;
  os.PutFile("C:\\Held\\qva.lnk", held);
  os.PutFile("A:\\Startup\\qva.lnk", sim::SimFile{"L"});
  os.SetDriveNotReady("A:");
  platform::SetOs(&os);
  const auto before = os.State();
  EXPECT_EQ(LookForShortcutIn(c.folder), c.look);
  EXPECT_TRUE(SameState(before, os.State()));
  EXPECT_EQ(DeleteShortcutIn(c.folder), c.deletion);
  EXPECT_TRUE(os.overlong_paths().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Places, LookTest,
    ::testing::Values(
        LookCase{"there", "C:\\Plain", ShortcutLook::kThere,
                 ShortcutAttempt::kGone},
        LookCase{"read_only", "C:\\ReadOnly", ShortcutLook::kReadOnly,
                 ShortcutAttempt::kGone},
        LookCase{"a_folder_of_its_name", "C:\\Folder", ShortcutLook::kFolder,
                 ShortcutAttempt::kStays},
        LookCase{"held_open", "C:\\Held", ShortcutLook::kThere,
                 ShortcutAttempt::kStays},
        LookCase{"none", "C:\\Empty", ShortcutLook::kNone,
                 ShortcutAttempt::kNotThere},
        LookCase{"a_name_no_file_can_have", "\"C:\\Startup\"",
                 ShortcutLook::kNone, ShortcutAttempt::kNotThere},
        LookCase{"a_drive_not_ready", "A:\\Startup", ShortcutLook::kCannotTell,
                 ShortcutAttempt::kMayStay},
        LookCase{"259_characters", "C:\\" + std::string(248, 'f'),
                 ShortcutLook::kNone, ShortcutAttempt::kNotThere},
        LookCase{"260_characters", "C:\\" + std::string(249, 'f'),
                 ShortcutLook::kCannotTell, ShortcutAttempt::kMayStay},
        LookCase{"no_folder", "", ShortcutLook::kNoPlace,
                 ShortcutAttempt::kNoPlace}),
    [](const ::testing::TestParamInfo<LookCase>& info) {
      return std::string(info.param.label);
    });

}  // namespace
