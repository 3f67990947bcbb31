// plan: the forecast as qvstage prints it, and its exit code.
#include <string>
#include <vector>

#include "run/main.h"
#include "stage/commands.h"
#include "stage/plan.h"
#include "stage/stage.h"
#include "stage/text.h"
#include "tasks/paging_files.h"
#include "tasks/win2000.h"
#include "tasks/win9x.h"

namespace {

const char* TrueOrFalse(Truth value) { return value != 0 ? "True" : "False"; }

void AddField(std::string* text, std::string_view name, std::string_view value) {
  AddLine(text, {"  ", name, std::string(14 - name.size(), ' '), value});
}

const char* LookText(ShortcutLook look) {
  switch (look) {
    case ShortcutLook::kThere:
      return "there: deleted at the log-on";
    case ShortcutLook::kReadOnly:
      return "there, read-only: made writable and deleted at the log-on";
    case ShortcutLook::kFolder:
      return "a folder of that name: it stays";
    case ShortcutLook::kNone:
      return "none";
    case ShortcutLook::kCannotTell:
      return "cannot tell: Windows would not say";
    case ShortcutLook::kNoPlace:
      break;
  }
  return "no place";
}

const char* PlaceName(const PlannedPlace& place) {
  if (place.stored && place.shell) {
    return "StartupFolder, also the shell's Startup folder";
  }
  return place.stored ? "StartupFolder" : "the shell's Startup folder";
}

void AddJob(const Plan& plan, std::string* text) {
  const Settings& job = plan.job;
  AddLine(text, {"The job in HKEY_CURRENT_USER\\", kSettingsKey,
                 ", as qva.exe reads it:"});
  AddField(text, kWinVerName,
           Cat({"\"", job.WinVerText, "\" (",
                plan.stored != nullptr ? plan.stored->name
                                       : "no Windows qva serves",
                ")"}));
  AddField(text, kWinDirName, job.WinDir);
  AddField(text, kBootDriveName, job.BootDrive);
  AddField(text, kStartupFolderName, job.StartupFolder);
  const std::pair<const TruthSetting*, Truth> truths[] = {
      {&kScanDiskSetting, job.ScanDisk}, {&kPageFileSetting, job.PageFile},
      {&kRestartSetting, job.Restart},   {&kShutdownSetting, job.Shutdown},
      {&kManualSetting, job.Manual},     {&kReportSetting, job.Report}};
  for (const auto& [setting, value] : truths) {
    AddField(text, setting->name, TrueOrFalse(value));
  }
}

void AddChanges(const Plan& plan, std::string* text) {
  const Settings& job = plan.job;
  AddLine(text, {"Changes:"});
  AddLine(text, {"  qva.lnk deleted wherever a place above holds it as a file",
                 BranchOf(job.WinVer) == Branch::kXp && job.PageFile != 0
                     ? ", and tried again before the list's restore"
                     : ""});
  if (job.Report != 0) {
    AddLine(text, {"  the record: HKEY_CURRENT_USER\\", kRecordKey,
                   " emptied and written anew as the run goes"});
  }
  if (!plan.system_ini.empty()) {
    AddLine(text, {"  ", plan.system_ini, ": [", kPagingSection, "] ",
                   kPagingKey, "=", kPagingOn, ", flushed"});
  }
  if (!plan.wininit.empty()) {
    AddLine(text, {"  ", plan.wininit, ": these lines appended:"});
    for (const std::string& line : plan.wininit_lines) {
      AddLine(text, {"    ", line.empty() ? "(an end to its unfinished last line)"
                                          : std::string_view(line)});
    }
  }
  if (!plan.list_chosen) return;
  if (plan.copy.not_written != nullptr) {
    AddLine(text, {"  no paging-file list written: the saved copy gives none (",
                   plan.copy.not_written, ")"});
    return;
  }
  AddLine(text, {"  the machine's paging-file list, HKEY_LOCAL_MACHINE\\",
                 kMachinePagingKey, " value ", kPagingFilesValue,
                 ", written as:"});
  for (const std::string& s : plan.copy.strings) AddLine(text, {"    ", s});
  AddLine(text,
          {"  then the saved copy qv\\XP deleted, once the machine's list "
           "reads back with those strings; the copy stays where the list "
           "reads back different, where Windows refuses the write (no "
           "administrator's rights) and the machine's list does not already "
           "hold them, and where a key below qv\\XP keeps it"});
}

void AddPrograms(const Plan& plan, std::string* text) {
  if (plan.programs.empty()) {
    AddLine(text, {"Programs: none."});
    return;
  }
  AddLine(text, {"Programs, in this order:"});
  for (const PlannedProgram& program : plan.programs) {
    const char* look = program.look == FileLook::kThere ? "its files are there"
                       : program.look == FileLook::kNone
                           ? "will not start"
                           : "may not start: Windows would not say";
    AddLine(text, {"  ", program.what, ", ", program.wait, " (", look, "):"});
    AddLine(text, {"    ", program.command_line});
  }
}

void AddKeys(const Plan& plan, std::string* text) {
  if (BranchOf(plan.job.WinVer) != Branch::k2000) return;
  if (plan.keys.empty()) {
    AddLine(text, {"Keys: ", plan.keys_verdict, "."});
    return;
  }
  AddLine(text,
          {"Keys: Alt+A, then D, each once the console holds the keyboard "
           "focus (looked for every ", std::to_string(kFocusPollMs),
           " ms, up to ", std::to_string(kConsoleFocusWaitMs / 1000),
           " seconds before each); without the focus, nothing more is "
           "typed."});
}

void AddClosing(const Plan& plan, std::string* text) {
  const Closing& closing = plan.closing;
  const char* action = ActionName(closing.action);
  switch (closing.action) {
    case Closing::Action::kRestart:
    case Closing::Action::kShutdown:
      if (closing.held_back) {
        AddLine(text, {"Closing: the reminder box in place of the ", action,
                       ", which the shortcut's place holds back."});
        return;
      }
      AddLine(text, {"Closing: forced ", action, " once the shortcut is gone",
                     plan.may_be_held_back
                         ? Cat({"; if the shortcut cannot be deleted then, "
                                "the ",
                                action,
                                " is held back and the reminder shows"})
                         : std::string(),
                     "."});
      return;
    case Closing::Action::kReminder:
      AddLine(text,
              {"Closing: the reminder box, \"", kReminderText, "\"."});
      return;
    case Closing::Action::kNone:
      break;
  }
  AddLine(text, {"Closing: none: qva.exe just ends."});
}

void AddWindows(const Plan& plan, std::string* text) {
  if (!plan.running_known) {
    AddLine(text, {"Windows: it does not say which version runs."});
    return;
  }
  const platform::OsVersion& v = plan.running_version;
  AddLine(text, {"Windows: ",
                 plan.running != nullptr ? plan.running->name
                                         : "not one qva serves",
                 " (", Decimal(static_cast<long>(v.major)), ".",
                 Decimal(static_cast<long>(v.minor)), ".",
                 Decimal(static_cast<long>(platform::BuildNumber(v))),
                 v.nt_family ? " NT" : " 9x", ")."});
}

}  // namespace

std::string PlanText(const Plan& plan) {
  std::string text;
  AddLine(&text,
          {"What the next log-on's qva.exe will do with the job staged now "
           "(nothing was changed):"});
  if (plan.job_code == platform::kErrorFileNotFound) {
    AddLine(&text, {"No job is staged: there is no HKEY_CURRENT_USER\\",
                    kSettingsKey,
                    ". A qva.exe started now takes every setting's default: "
                    "no maintenance, and the closing action below."});
  } else {
    AddJob(plan, &text);
  }
  AddWindows(plan, &text);
  AddLine(&text, {"Branch: ", BranchName(plan.job.WinVer),
                  plan.stored != nullptr
                      ? ", by the stored WinVer alone."
                      : ": no maintenance, only the closing action."});
  AddLine(&text, {"The shortcut qva.lnk, looked for first:"});
  for (const PlannedPlace& place : plan.places) {
    AddLine(&text, {"  ", place.folder, kShortcutName, " (", PlaceName(place),
                    "): ", LookText(place.look)});
  }
  if (plan.places.empty()) {
    AddLine(&text, {"  no place: neither names a folder"});
  }
  AddChanges(plan, &text);
  AddPrograms(plan, &text);
  AddKeys(plan, &text);
  AddClosing(plan, &text);
  if (!plan.warnings.empty()) {
    AddLine(&text, {"Warnings:"});
    for (const std::string& warning : plan.warnings) {
      AddLine(&text, {"  ", warning});
    }
  }
  const int code = PlanCode(plan);
  AddLine(&text, {code == kStageDone      ? "It runs as staged."
                  : code == kPlanWarnings ? "It runs, with the warnings above."
                                          : "No job is staged."});
  return text;
}

Outcome PlanJob() {
  const Plan plan = MakePlan();
  return {PlanCode(plan), PlanText(plan), true};
}
