// plan: the forecast, made of qva.exe's own decisions. Every look here
// only reads: registry values, file attributes, a file's tail, the short
// form of a path, the running Windows and its user interface's language.
#include "stage/plan.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os.h"
#include "stage/stage.h"
#include "stage/text.h"
#include "system/registry.h"
#include "system/startup_folder.h"
#include "tasks/win2000.h"
#include "tasks/win9x.h"

namespace {

std::string Error(long code) { return Cat({"error ", Decimal(code)}); }

// What qva.exe takes of a setting that Windows would not give, that is no
// string it reads, or whose text does not convert.
class Notes final : public SettingWatcher {
 public:
  explicit Notes(std::vector<std::string>* warnings) : warnings_(warnings) {}
  void Read(const char* name, const ValueRead& read) override {
    if (!read.found && read.code != platform::kErrorFileNotFound) {
      warnings_->push_back(Cat({name, ": Windows would not give it (",
                                Error(read.code),
                                "); qva.exe reads it as absent."}));
    } else if (read.found && !read.value.is_text()) {
      warnings_->push_back(
          Cat({name, " is there, but no string qva.exe reads (type ",
               Decimal(static_cast<long>(read.type)), ", ",
               Decimal(static_cast<long>(read.size)), " bytes",
               read.code != platform::kErrorSuccess ? ", " : "",
               read.code != platform::kErrorSuccess ? Error(read.code) : "",
               "); qva.exe reads it as absent."}));
    }
  }
  void NotConverted(const char* name, const std::string& text) override {
    const bool version = std::string_view(name) == kWinVerName;
    // A job with no WinVer asks for no maintenance: a reminder alone.
    if (version && text.empty()) return;
    warnings_->push_back(Cat(
        {name, ": \"", text, "\" does not convert",
         version ? " to a number; qva.exe takes 0, no maintenance."
                 : " to a truth value; qva.exe takes False."}));
  }

 private:
  std::vector<std::string>* warnings_;
};

FileLook LookAtFile(const std::string& path) {
  std::uint32_t attributes = 0;
  const long code = platform::TheOs().GetFileAttributes(path, &attributes);
  if (code == platform::kErrorSuccess) {
    return (attributes & platform::kFileAttributeDirectory) != 0
               ? FileLook::kNone
               : FileLook::kThere;
  }
  return code == platform::kErrorFileNotFound ||
                 code == platform::kErrorPathNotFound
             ? FileLook::kNone
             : FileLook::kCannotTell;
}

// A program the run starts, its files looked at, and a warning for one
// that will not start, or may not.
void AddProgram(const char* what, const std::string& command_line,
                const std::vector<std::string>& files, bool fits,
                const std::string& wait, Plan* plan) {
  PlannedProgram program{what, command_line, files, fits, FileLook::kThere,
                         wait};
  if (!fits) {
    program.look = FileLook::kNone;
    plan->warnings.push_back(
        Cat({what, " will not start: its path or command line is too long "
                   "for Windows to take."}));
  }
  // The first file is the program, which starts whatever the others (what
  // it opens) are: the run launches it all the same.
  for (std::size_t i = 0; fits && i < files.size(); ++i) {
    const std::string& file = files[i];
    const FileLook look = LookAtFile(file);
    if (look == FileLook::kThere) continue;
    if (i > 0) {
      plan->warnings.push_back(
          look == FileLook::kNone
              ? Cat({what, " starts, but ", file, " is not there for it."})
              : Cat({"Windows would not say whether ", file, " is there: ",
                     what, " may start without it."}));
      continue;
    }
    program.look = look;
    plan->warnings.push_back(
        look == FileLook::kNone
            ? Cat({what, " will not start: ", file, " is not there."})
            : Cat({"Windows would not say whether ", file, " is there: ", what,
                   " may not start."}));
  }
  plan->programs.push_back(std::move(program));
}

void Plan9xFiles(const Settings& job, Plan* plan) {
  if (job.WinDir.empty()) {
    plan->warnings.push_back(
        "WinDir is empty: qva.exe writes neither System.ini nor wininit.ini, "
        "and paging stays off.");
    return;
  }
  plan->system_ini = SystemIniPath(job.WinDir);
  const std::string wininit = WininitPath(job.WinDir);
  std::string folder = job.WinDir;
  std::string short_folder;
  if (!wininit.empty() && platform::PathFits(job.WinDir) &&
      platform::TheOs().GetShortPathName(job.WinDir, &short_folder)) {
    folder = short_folder;
  }
  const std::string line = wininit.empty() ? "" : SwapFileLine(folder);
  if (plan->system_ini.empty() || line.empty()) {
    plan->warnings.push_back(
        "A path in the Windows folder is too long for the file functions: "
        "what it names is not written.");
  }
  if (line.empty()) return;
  std::string tail;
  const bool read = platform::TheOs().ReadFileTail(wininit, kWininitTail, &tail);
  const bool exists = platform::TheOs().FileExists(wininit);
  plan->wininit = wininit;
  plan->wininit_lines = WininitLines(read, tail, exists, line);
}

void Plan9x(const Settings& job, Plan* plan) {
  if (job.PageFile != 0) Plan9xFiles(job, plan);
  const std::string no_limit =
      "hidden, waited for until it ends (no time limit)";
  if (job.ScanDisk != 0) {
    const ToolCommand tool = ScanDiskCommand(job.WinDir);
    AddProgram("The disk checker", tool.command_line, {tool.program},
               ToolFits(tool), no_limit, plan);
  }
  const ToolCommand tool = DefragCommand(job.WinDir, job.BootDrive);
  AddProgram("The defragmenter", tool.command_line, {tool.program},
             ToolFits(tool) && platform::CommandLineFits(tool.command_line),
             no_limit, plan);
}

void PlanSavedList(const Settings& job, Plan* plan) {
  const ValueRead saved =
      ReadValue(platform::kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue);
  const bool refused = saved.found
                           ? saved.code != platform::kErrorSuccess
                           : saved.code != platform::kErrorFileNotFound;
  const char* why = nullptr;
  if (refused) {
    why = job.PageFile != 0
              ? "if it still will not then, no list is written back"
              : "whether a saved copy stays behind, unrestored, cannot be told";
  } else if (job.PageFile == 0 && saved.found) {
    plan->warnings.push_back(
        "qv\\XP holds a PagingFiles value, but PageFile is False: qva.exe "
        "writes no list back, and the saved copy stays.");
  }
  if (why != nullptr) {
    plan->warnings.push_back(Cat({"Windows would not give qv\\XP's PagingFiles (",
                                  Error(saved.code), "): ", why, "."}));
  }
  if (job.PageFile == 0) return;
  plan->list_chosen = true;
  plan->copy = VerdictOnSavedList(saved.value);
  if (refused) return;
  if (plan->copy.not_written == kNoCopy) {
    plan->warnings.push_back(
        "PageFile is True, but qv\\XP holds no PagingFiles list that qva.exe "
        "reads: no list is written back.");
  } else if (plan->copy.not_written == kCopyUnusable) {
    plan->warnings.push_back(
        "The saved list in qv\\XP holds no string, or starts with an empty "
        "one: qva.exe does not write it back, and both lists stay.");
  }
}

void Plan2000(const Settings& job, Plan* plan) {
  const ConsoleCommand console = ConsoleCommandOf(job.WinDir, job.BootDrive);
  AddProgram("The defragmenter console", console.command_line,
             {console.mmc, console.snap_in}, console.fits,
             Cat({"shown; its completion window \"", kCompletionTitle,
                  "\" looked for once a second, until it shows or the console "
                  "ends, for at most ",
                  std::to_string(kCompletionWaitLimitMs / (60 * 60 * 1000)),
                  " hours"}),
             plan);
  if (plan->programs.back().look == FileLook::kNone) {
    plan->keys_verdict = kKeysConsoleNotStarted;
    return;
  }
  std::uint16_t language = 0;
  const bool named = platform::TheOs().GetUserDefaultUILanguage(&language);
  plan->keys_verdict = WhyNoKeys(named, language);
  if (plan->keys_verdict.empty()) {
    plan->keys = {"%A", "D"};
    return;
  }
  plan->warnings.push_back(Cat({"The console will get no keys (",
                                plan->keys_verdict,
                                "): the defragmentation is left to the user."}));
}

void PlanPlaces(const Settings& job, Plan* plan) {
  plan->shell = ShellStartupFolder();
  const ShortcutPlaces places =
      PlacesToLookIn(job.StartupFolder, plan->shell.folder);
  // One folder named by both is one place.
  const bool one = places.stored.empty() != places.shell.empty() &&
                   !job.StartupFolder.empty() && !plan->shell.folder.empty();
  for (const std::string& folder : {places.stored, places.shell}) {
    if (folder.empty()) continue;
    plan->places.push_back({folder, one || folder == places.stored,
                            one || folder == places.shell,
                            LookForShortcutIn(folder)});
  }
  if (plan->shell.source == StartupSource::kNone) {
    plan->warnings.push_back(
        "No source names the shell's Startup folder (the shell, User Shell "
        "Folders, the Shell Folders cache): the shell may start a shortcut "
        "there that no look can find, so a restart or shutdown is held back "
        "unless one names it at the log-on.");
  }
  bool any = false;
  for (const PlannedPlace& place : plan->places) {
    const std::string path = place.folder + kShortcutName;
    if (place.look == ShortcutLook::kThere ||
        place.look == ShortcutLook::kReadOnly) {
      plan->may_be_held_back = true;
    } else if (place.look == ShortcutLook::kFolder) {
      plan->warnings.push_back(Cat(
          {path, " is a folder: it stays, and holds a restart or shutdown "
                 "back."}));
    } else if (place.look == ShortcutLook::kCannotTell) {
      plan->warnings.push_back(Cat(
          {"Windows would not say whether ", path,
           " is there (a drive not ready, a network path out of reach, "
           "rights that forbid the look, or too long a path): if it still "
           "will not at the log-on, a restart or shutdown is held back."}));
    } else {
      continue;
    }
    any = true;
  }
  if (!any) {
    plan->warnings.push_back(
        "No qva.lnk in either place: no log-on starts qva.exe from them, and "
        "one elsewhere (all users' Startup folder, another name) is not "
        "deleted, so that it would run the job, and its restart, at every "
        "log-on.");
  }
}

bool PlacesHoldBack(const Plan& plan) {
  if (plan.shell.source == StartupSource::kNone) return true;
  for (const PlannedPlace& place : plan.places) {
    if (place.look == ShortcutLook::kFolder ||
        place.look == ShortcutLook::kCannotTell) {
      return true;
    }
  }
  return false;
}

void PlanWindows(Plan* plan) {
  const platform::OsVersion& v = plan->running_version;
  plan->running_known = platform::TheOs().GetVersionEx(&plan->running_version);
  if (plan->running_known) {
    plan->running = RunningVersion(v.major, v.minor, v.nt_family);
  }
  if (!plan->running_known) {
    plan->warnings.push_back("Windows does not say which version runs.");
  } else if (plan->running == nullptr) {
    plan->warnings.push_back("This Windows is none that qva serves.");
  }
  // A job with no WinVer asks for no maintenance: a reminder alone.
  if (plan->stored == nullptr) {
    if (!plan->job.WinVerText.empty()) {
      plan->warnings.push_back(
          "WinVer names no Windows that qva serves: no maintenance runs, "
          "only the closing action.");
    }
  } else if (plan->running != nullptr && plan->running != plan->stored) {
    plan->warnings.push_back(
        Cat({"WinVer names ", plan->stored->name, ", but this is ",
             plan->running->name, ": qva.exe does the work of ",
             plan->stored->name, " here, since WinVer alone picks it."}));
  }
}

}  // namespace

Plan MakePlan() {
  Plan plan;
  plan.job_code = OpenKeyToRead(platform::kHkeyCurrentUser, kSettingsKey);
  const bool job_there = plan.job_code == platform::kErrorSuccess;
  if (!job_there && plan.job_code != platform::kErrorFileNotFound) {
    plan.warnings.push_back(
        Cat({"Windows would not open qv\\Settings (", Error(plan.job_code),
             "): if it still will not at the log-on, qva.exe reads every "
             "setting as absent, and restarts."}));
  }
  Notes notes(&plan.warnings);
  plan.job = ReadJob(job_there ? &notes : nullptr);
  const Settings& job = plan.job;
  plan.stored = VersionOf(job.WinVer);
  PlanPlaces(job, &plan);
  PlanWindows(&plan);
  switch (BranchOf(job.WinVer)) {
    case Branch::k98:
    case Branch::kMe:
      Plan9x(job, &plan);
      break;
    case Branch::k2000:
      PlanSavedList(job, &plan);
      Plan2000(job, &plan);
      break;
    case Branch::kXp:
      PlanSavedList(job, &plan);
      break;
    case Branch::kNone:
      break;
  }
  plan.closing =
      ClosingOf(job.Restart, job.Shutdown, job.Manual, PlacesHoldBack(plan));
  plan.may_be_held_back =
      plan.may_be_held_back && (plan.closing.action == Closing::Action::kRestart ||
                                plan.closing.action == Closing::Action::kShutdown);
  return plan;
}

int PlanCode(const Plan& plan) {
  if (plan.job_code == platform::kErrorFileNotFound) return kPlanNoJob;
  return plan.warnings.empty() ? kStageDone : kPlanWarnings;
}
