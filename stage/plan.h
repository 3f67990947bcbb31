// plan: what the next log-on's qva.exe will do with the job staged now, on
// this machine, from the very decisions qva.exe makes (run/, tasks/,
// system/), with what they decide from read here and nothing changed.
// What only the run can learn (a deletion that Windows refuses then, a
// write it refuses, a console that never takes the focus) is said as such.
#ifndef QVA_STAGE_PLAN_H_
#define QVA_STAGE_PLAN_H_

#include <string>
#include <vector>

#include "platform/os.h"
#include "run/closing.h"
#include "run/settings.h"
#include "run/versions.h"
#include "system/shortcut.h"
#include "system/startup_folder.h"
#include "tasks/paging_files.h"

// A place the run looks in for qva.lnk, and what it holds now.
struct PlannedPlace {
  std::string folder;
  bool stored = false;  // StartupFolder names it
  bool shell = false;   // the shell's Startup folder names it
  ShortcutLook look = ShortcutLook::kNoPlace;
};

// Whether a program's file is there now.
enum class FileLook { kThere, kNone, kCannotTell };

struct PlannedProgram {
  std::string what;  // "the disk checker"
  std::string command_line;
  std::vector<std::string> files;  // each must be there for the launch
  bool fits = true;                // every path fits the launch functions
  FileLook look = FileLook::kThere;
  std::string wait;  // how the run waits for it
};

struct Plan {
  // The opening of qv\Settings: ERROR_SUCCESS where a job is staged,
  // ERROR_FILE_NOT_FOUND where none is; any other code is a refusal.
  long job_code = platform::kErrorSuccess;
  Settings job;
  const WindowsVersion* stored = nullptr;  // the Windows WinVer names
  bool running_known = false;
  platform::OsVersion running_version;
  const WindowsVersion* running = nullptr;  // the served one that runs
  ShellStartup shell;  // the shell's Startup folder, as qva.exe learns it
  std::vector<PlannedPlace> places;
  // 98/ME with PageFile: the files written, empty for none.
  std::string system_ini;
  std::string wininit;
  std::vector<std::string> wininit_lines;
  // 2000/XP with PageFile: the saved copy's verdict (SavedListVerdict).
  bool list_chosen = false;
  SavedListVerdict copy;
  // 2000: the console's keys, typed only while it holds the focus.
  std::vector<PlannedProgram> programs;
  std::string keys_verdict;  // WhyNoKeys; empty where they are typed
  std::vector<std::string> keys;
  // The closing action as the run decides it from the settings and from
  // the places as they look now (a folder of the shortcut's name, or a
  // place Windows will not answer for, holds a restart back), and whether
  // a shortcut there now may still hold it back, should its deletion be
  // refused then.
  Closing closing;
  bool may_be_held_back = false;
  std::vector<std::string> warnings;
};

// Reads what the run will decide from, and decides; changes nothing.
Plan MakePlan();

// The plan as qvstage prints it.
std::string PlanText(const Plan& plan);

// kStageDone, kPlanWarnings or kPlanNoJob.
int PlanCode(const Plan& plan);

#endif  // QVA_STAGE_PLAN_H_
