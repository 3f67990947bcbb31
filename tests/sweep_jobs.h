// The jobs of qva.exe's fault sweep: whole jobs as the main application
// leaves them, each on a simulated machine of its own, which the sweep
// fails call by call and the plan's forecast is held to.
#ifndef QVA_TESTS_SWEEP_JOBS_H_
#define QVA_TESTS_SWEEP_JOBS_H_

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/os.h"
#include "platform/sim/sim_os.h"
#include "run/main.h"
#include "run/settings.h"
#include "system/startup_folder.h"
#include "system/window.h"
#include "tasks/paging_files.h"
#include "tasks/win2000.h"

namespace sweep_jobs {

using namespace std::string_literals;
using platform::kHkeyCurrentUser;
using platform::kHkeyLocalMachine;

inline constexpr std::uint64_t kMinute = 60 * 1000;

inline const std::vector<std::string> kSavedStrings = {"C:\\pagefile.sys 384 768",
                                                "D:\\pagefile.sys 256 512"};

struct Job {
  const char* name;
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<std::pair<std::string, sim::SimFile>> files;
  bool saved_list = false;  // the saved copy of the paging-file list exists
  bool restores_paging = false;  // 2000/XP with PageFile: may touch both lists
  std::string win_dir;           // 98/ME with PageFile: may touch its ini files
  std::vector<std::pair<std::string, sim::Program>> programs;
  std::vector<std::uint64_t> messages;  // window messages for the thread
  std::uint64_t bound_ms = 0;           // the longest simulated run
  std::size_t call_cap = 10000;
  std::string closing;  // the closing call the settings ask for, "" none
  bool read_only_shortcut = false;
  // Open in another program that does not share deletion.
  bool locked_shortcut = false;
  // Where the shortcut lies, when not in StartupFolder, and where the shell
  // names the user's Startup folder, when not where the shortcut lies.
  std::string shortcut_folder;
  std::string shell_folder;
  // The Shell Folders cache, when not the shell's folder, and the User
  // Shell Folders value (REG_EXPAND_SZ), when there is one.
  std::string cache_folder;
  std::string user_shell_folder;
  // No source names the shell's folder: the shell may start a shortcut
  // there that no look can find.
  bool shell_names_none = false;
  std::string not_ready;  // a drive that answers ERROR_NOT_READY ("A:")
  bool report = false;  // Report True: the run keeps its record
  // Runs on Windows 98/ME's rules: no access tokens, and a deleted registry
  // key takes its subkeys with it.
  bool nine_x = false;
  // What GetUserDefaultUILanguage gives on the NT family.
  std::uint16_t ui_language = 0x0409;
};

// The job's name stands for it in test output.
inline void PrintTo(const Job& job, std::ostream* out) { *out << job.name; }

inline constexpr char kStartup9x[] = "C:\\WINDOWS\\Start Menu\\Programs\\StartUp";
inline constexpr char kStartupNt[] =
    "C:\\Documents and Settings\\Ann\\Start Menu\\Programs\\Startup";
inline constexpr char kSystemIni[] =
    "[boot]\r\nshell=Explorer.exe\r\n[386Enh]\r\nPaging=off\r\n"
    "device=*vmm\r\n[drivers]\r\nwave=mmsystem.dll\r\n";
inline constexpr char kRestart[] = "ExitWindowsEx(6, 0)";
inline constexpr char kShutdown[] = "ExitWindowsEx(5, 0)";
inline constexpr char kReminder[] =
    "MessageBoxA(\"Remember to restart Windows\", \"Quarvel\", 48)";

inline sim::Program Tool(std::int64_t run_ms) {
  sim::Program tool;
  tool.run_ms = run_ms;
  tool.window_after_ms = -1;
  return tool;
}

inline sim::Program Console() {
  sim::Program console;
  console.run_ms = -1;  // left open, as the real console is
  // Its window comes just after the first look for the focus, so the
  // focus wait makes one pass.
  console.window_after_ms = 600;
  console.window_title = "Disk Defragmenter";
  console.start_keys = {"%A", "D"};
  console.completion_after_ms = 20000;
  console.completion_title = kCompletionTitle;
  return console;
}

// The console's own waits (30 s for the focus, twice), its completion wait
// (24 h) and the pauses, with room for one poll's overshoot each.
inline constexpr std::uint64_t k2000Bound = kCompletionWaitLimitMs + 2 * kMinute;
// A day of polling once a second, a dozen calls each pass.
inline constexpr std::size_t k2000Cap = 2000000;

inline std::vector<Job> Jobs() {
  std::vector<Job> jobs;
  {
    Job j;
    j.name = "win98_diskcheck_paging_restart";
    j.nine_x = true;
    j.settings = {{"WinVer", "4.1"},          {"WinDir", "C:\\WINDOWS"},
                  {"BootDrive", "C:"},        {"StartupFolder", kStartup9x},
                  {"ScanDisk", "True"},       {"PageFile", "True"},
                  {"Restart", "True"},        {"Shutdown", "False"},
                  {"Manual", "False"}};
    j.files = {{"C:\\WINDOWS\\System.ini", sim::SimFile{kSystemIni}},
               // Another program's pending deletion, its line unfinished.
               {"C:\\WINDOWS\\wininit.ini",
                sim::SimFile{"[Rename]\r\nNUL=C:\\WINDOWS\\TEMP\\SETUP.TMP"}},
               {"C:\\WINDOWS\\win386.swp", sim::SimFile{"swap", true, true}}};
    j.win_dir = "C:\\WINDOWS";
    j.programs = {{"C:\\WINDOWS\\Scandskw.exe", Tool(10 * kMinute)},
                  {"C:\\WINDOWS\\Defrag.exe", Tool(30 * kMinute)}};
    j.messages = {kMinute, 15 * kMinute, 25 * kMinute};
    j.bound_ms = 40 * kMinute;
    j.closing = kRestart;
    jobs.push_back(j);
  }
  {
    Job j;
    j.name = "winme_paging_shutdown";
    j.nine_x = true;
    j.settings = {{"WinVer", "4.9"},          {"WinDir", "C:\\WINDOWS"},
                  {"BootDrive", "C:"},        {"StartupFolder", kStartup9x},
                  {"ScanDisk", "False"},      {"PageFile", "True"},
                  {"Restart", "False"},       {"Shutdown", "True"},
                  {"Manual", "False"}};
    j.files = {{"C:\\WINDOWS\\System.ini", sim::SimFile{kSystemIni}},
               {"C:\\WINDOWS\\win386.swp", sim::SimFile{"swap", true, true}}};
    j.win_dir = "C:\\WINDOWS";
    j.programs = {{"C:\\WINDOWS\\Scandskw.exe", Tool(10 * kMinute)},
                  {"C:\\WINDOWS\\Defrag.exe", Tool(20 * kMinute)}};
    j.messages = {3 * kMinute};
    j.bound_ms = 20 * kMinute;
    j.closing = kShutdown;
    jobs.push_back(j);
  }
  {
    Job j;
    j.name = "win2000_paging_defrag_restart";
    j.settings = {{"WinVer", "5"},            {"WinDir", "C:\\WINNT"},
                  {"BootDrive", "C:\\"},      {"StartupFolder", kStartupNt},
                  {"ScanDisk", "False"},      {"PageFile", "True"},
                  {"Restart", "True"},        {"Shutdown", "False"},
                  {"Manual", "False"}};
    j.saved_list = true;
    j.restores_paging = true;
    j.programs = {{"C:\\WINNT\\system32\\mmc.exe", Console()}};
    j.bound_ms = k2000Bound;
    j.call_cap = k2000Cap;
    j.closing = kRestart;
    jobs.push_back(j);
  }
  {
    Job j;
    j.name = "winxp_paging_shutdown";
    j.settings = {{"WinVer", "5.01"},         {"WinDir", "C:\\WINDOWS"},
                  {"BootDrive", "C:\\"},      {"StartupFolder", kStartupNt},
                  {"ScanDisk", "False"},      {"PageFile", "True"},
                  {"Restart", "False"},       {"Shutdown", "True"},
                  {"Manual", "False"}};
    j.saved_list = true;
    j.restores_paging = true;
    j.closing = kShutdown;
    jobs.push_back(j);
  }
  {
    Job j;
    j.name = "winxp_read_only_shortcut_restart";
    j.settings = {{"WinVer", "5.01"},         {"WinDir", "C:\\WINDOWS"},
                  {"BootDrive", "C:\\"},      {"StartupFolder", kStartupNt},
                  {"ScanDisk", "False"},      {"PageFile", "True"},
                  {"Restart", "True"},        {"Shutdown", "False"},
                  {"Manual", "False"}};
    j.saved_list = true;
    j.restores_paging = true;
    j.read_only_shortcut = true;
    j.closing = kRestart;
    jobs.push_back(j);
  }
  {
    Job j;
    j.name = "reminder_only";
    j.settings = {{"WinVer", "5.01"},         {"WinDir", "C:\\WINDOWS"},
                  {"BootDrive", "C:\\"},      {"StartupFolder", kStartupNt},
                  {"ScanDisk", "False"},      {"PageFile", "False"},
                  {"Restart", "False"},       {"Shutdown", "False"},
                  {"Manual", "True"}};
    // Left from an earlier job; without PageFile it is not this run's.
    j.saved_list = true;
    j.closing = kReminder;
    jobs.push_back(j);
  }
  {
    Job j;
    j.name = "win2000_saved_list_missing";
    j.settings = {{"WinVer", "5"},            {"WinDir", "C:\\WINNT"},
                  {"BootDrive", "C:"},        {"StartupFolder", kStartupNt},
                  {"ScanDisk", "False"},      {"PageFile", "True"},
                  {"Restart", "False"},       {"Shutdown", "False"},
                  {"Manual", "True"}};
    j.restores_paging = true;
    j.programs = {{"C:\\WINNT\\system32\\mmc.exe", Console()}};
    j.bound_ms = k2000Bound;
    j.call_cap = k2000Cap;
    j.closing = kReminder;
    jobs.push_back(j);
  }
  {
    Job j;
    j.name = "winxp_shortcut_in_the_shells_folder_restart";
    j.settings = {{"WinVer", "5.01"},         {"WinDir", "C:\\WINDOWS"},
                  {"BootDrive", "C:\\"},      {"StartupFolder", "C:\\Startup"},
                  {"ScanDisk", "False"},      {"PageFile", "True"},
                  {"Restart", "True"},        {"Shutdown", "False"},
                  {"Manual", "False"}};
    j.shortcut_folder = kStartupNt;
    j.saved_list = true;
    j.restores_paging = true;
    j.closing = kRestart;
    jobs.push_back(j);
  }
  {
    // The shortcut goes from StartupFolder, but the shell's own folder is
    // on a drive without its medium: one there would start the job at
    // every log-on, so the restart is held back and the user reminded.
    Job j;
    j.name = "winxp_shells_folder_not_ready_restart";
    j.settings = {{"WinVer", "5.01"},         {"WinDir", "C:\\WINDOWS"},
                  {"BootDrive", "C:\\"},      {"StartupFolder", kStartupNt},
                  {"ScanDisk", "False"},      {"PageFile", "True"},
                  {"Restart", "True"},        {"Shutdown", "False"},
                  {"Manual", "False"}};
    j.shell_folder = "A:\\Startup";
    j.not_ready = "A:";
    j.saved_list = true;
    j.restores_paging = true;
    j.closing = kReminder;
    jobs.push_back(j);
  }
  {
    // The shell started qva.exe from a shortcut in neither place (the
    // Startup folder of all users): both of the XP branch's tries find
    // nothing, and the restart follows.
    Job j;
    j.name = "winxp_shortcut_in_neither_place_restart";
    j.settings = {{"WinVer", "5.01"},         {"WinDir", "C:\\WINDOWS"},
                  {"BootDrive", "C:\\"},      {"StartupFolder", kStartupNt},
                  {"ScanDisk", "False"},      {"PageFile", "True"},
                  {"Restart", "True"},        {"Shutdown", "False"},
                  {"Manual", "False"}};
    j.shortcut_folder =
        "C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Startup";
    j.shell_folder = kStartupNt;
    j.saved_list = true;
    j.restores_paging = true;
    j.closing = kRestart;
    jobs.push_back(j);
  }
  {
    // The cache names a folder of long ago: the shell's own answer finds
    // the shortcut, and where the shell gives none, User Shell Folders
    // does; the cache is never the one looked in.
    Job j;
    j.name = "winxp_stale_shell_folders_cache_restart";
    j.settings = {{"WinVer", "5.01"},         {"WinDir", "C:\\WINDOWS"},
                  {"BootDrive", "C:\\"},      {"StartupFolder", "C:\\Startup"},
                  {"ScanDisk", "False"},      {"PageFile", "True"},
                  {"Restart", "True"},        {"Shutdown", "False"},
                  {"Manual", "False"}};
    j.shortcut_folder = kStartupNt;
    j.cache_folder = "C:\\Old Profile\\Start Menu\\Programs\\Startup";
    j.user_shell_folder = "%USERPROFILE%\\Start Menu\\Programs\\Startup";
    j.saved_list = true;
    j.restores_paging = true;
    j.closing = kRestart;
    jobs.push_back(j);
  }
  {
    // No source names the shell's folder (a user whose Startup folder is
    // not there, and no record of it in the registry): the shortcut goes
    // from StartupFolder, but one the shell may start is unseen, so the
    // shutdown is held back and the user reminded.
    Job j;
    j.name = "winxp_shell_names_no_folder_shutdown_report";
    j.settings = {{"WinVer", "5.01"},         {"WinDir", "C:\\WINDOWS"},
                  {"BootDrive", "C:\\"},      {"StartupFolder", kStartupNt},
                  {"ScanDisk", "False"},      {"PageFile", "True"},
                  {"Restart", "False"},       {"Shutdown", "True"},
                  {"Manual", "False"},        {"Report", "True"}};
    j.shell_names_none = true;
    j.saved_list = true;
    j.restores_paging = true;
    j.closing = kReminder;
    j.report = true;
    jobs.push_back(j);
  }
  {
    // A German console gets no key; the user defragments by hand and closes
    // it, and the restart follows.
    Job j;
    j.name = "win2000_german_console_restart_report";
    j.settings = {{"WinVer", "5"},            {"WinDir", "C:\\WINNT"},
                  {"BootDrive", "C:\\"},      {"StartupFolder", kStartupNt},
                  {"ScanDisk", "False"},      {"PageFile", "True"},
                  {"Restart", "True"},        {"Shutdown", "False"},
                  {"Manual", "False"},        {"Report", "True"}};
    j.saved_list = true;
    j.restores_paging = true;
    sim::Program console = Console();
    console.run_ms = 40000;
    j.programs = {{"C:\\WINNT\\system32\\mmc.exe", console}};
    j.ui_language = 0x0407;
    j.bound_ms = k2000Bound;
    j.call_cap = k2000Cap;
    j.closing = kRestart;
    j.report = true;
    jobs.push_back(j);
  }
  // The same jobs with their record, one of each branch.
  const std::pair<std::size_t, const char*> with_record[] = {
      {0, "win98_diskcheck_paging_restart_report"},
      {2, "win2000_paging_defrag_restart_report"},
      {3, "winxp_paging_shutdown_report"}};
  for (const auto& [index, name] : with_record) {
    Job j = jobs[index];
    j.name = name;
    j.report = true;
    j.settings.emplace_back("Report", "True");
    jobs.push_back(j);
  }
  return jobs;
}

inline std::string StoredFolderOf(const Job& job) {
  for (const auto& [key, text] : job.settings) {
    if (key == "StartupFolder") return text;
  }
  return "";
}

// Where the shortcut lies.
inline std::string StartupFolderOf(const Job& job) {
  if (!job.shortcut_folder.empty()) return job.shortcut_folder;
  return StoredFolderOf(job);
}

// Where the shell names the user's Startup folder.
inline std::string ShellFolderOf(const Job& job) {
  if (!job.shell_folder.empty()) return job.shell_folder;
  return StartupFolderOf(job);
}

// The two places qva.exe looks in, each as the path of its shortcut.
inline std::vector<std::string> ShortcutPaths(const Job& job) {
  return {StoredFolderOf(job) + "\\qva.lnk", ShellFolderOf(job) + "\\qva.lnk"};
}

// An earlier run's record, which the jobs that keep one start with; "Note"
// is a name no run of qva.exe writes, so that a record that still holds it
// is the earlier run's.
inline const std::vector<std::pair<std::string, std::string>> kEarlierRecord = {
    {"Program", "qva 1.00"},
    {"Started", "2004-03-01 02:00:00"},
    {"Closing", "restart"},
    {"Note", "the earlier run's"}};

inline void SetUpJob(const Job& job, sim::SimOs& os) {
  if (job.nine_x) {
    os.SetWindows9x();
  } else {
    os.SetUiLanguage(job.ui_language);
  }
  for (const auto& [key, text] : job.settings) {
    os.PutString(kHkeyCurrentUser, kSettingsKey, key, text);
  }
  // Keys the job does not name, which must come through untouched.
  os.PutString(kHkeyCurrentUser, "Software\\VB and VBA Program Settings\\qv\\Options",
               "LastRun", "2004-03-01");
  os.PutString(kHkeyCurrentUser, "Control Panel\\Desktop", "Wallpaper",
               "C:\\WINDOWS\\clouds.bmp");
  // The shell answers with its folder; where it gives no answer, User
  // Shell Folders and then the cache name one: the same, unless the job's
  // cache is stale.
  os.SetStartupFolder(job.shell_names_none ? "" : ShellFolderOf(job));
  if (!job.user_shell_folder.empty()) {
    os.PutValue(kHkeyCurrentUser, kUserShellFoldersKey, kShellStartupValue,
                platform::kRegExpandSz, job.user_shell_folder + '\0');
  }
  if (!job.shell_names_none) {
    os.PutString(kHkeyCurrentUser, kShellFoldersKey, kShellStartupValue,
                 job.cache_folder.empty() ? ShellFolderOf(job)
                                          : job.cache_folder);
  }
  if (!job.not_ready.empty()) os.SetDriveNotReady(job.not_ready);
  if (job.report) {
    for (const auto& [name, text] : kEarlierRecord) {
      os.PutString(kHkeyCurrentUser,
                   "Software\\VB and VBA Program Settings\\qv\\LastRun", name,
                   text);
    }
  }
  os.PutValue(kHkeyLocalMachine, kMachinePagingKey, kPagingFilesValue,
              platform::kRegMultiSz, "\0\0"s);  // paging switched off
  os.PutValue(kHkeyLocalMachine, kMachinePagingKey, "ClearPageFileAtShutdown",
              platform::kRegDword, "\0\0\0\0"s);
  if (job.saved_list) {
    std::string list;
    for (const std::string& s : kSavedStrings) list += s + '\0';
    list += '\0';
    os.PutValue(kHkeyCurrentUser, kSavedPagingKey, kPagingFilesValue,
                platform::kRegMultiSz, list);
    os.PutString(kHkeyCurrentUser, kSavedPagingKey, "SavedBy", "qv 2.1");
  }
  sim::SimFile shortcut{"L\0\0\0shortcut"s};
  shortcut.read_only = job.read_only_shortcut;
  shortcut.locked = job.locked_shortcut;
  os.PutFile(StartupFolderOf(job) + "\\qva.lnk", shortcut);
  os.PutFile("C:\\AUTOEXEC.BAT", sim::SimFile{"@ECHO OFF\r\n"});
  os.PutFile("C:\\My Documents\\Letter.doc", sim::SimFile{"Dear Ann,"});
  for (const auto& [path, file] : job.files) os.PutFile(path, file);
  for (const auto& [path, program] : job.programs) os.AddProgram(path, program);
  for (const std::uint64_t at : job.messages) os.PostMessageAt(at);
  // The user's document holds the focus until the console takes it.
  os.SetForeground(os.AddWindow("Letter - WordPad", true));
  os.SetHangLimit(job.bound_ms + kMinute);
  os.SetCallLimit(job.call_cap);
  os.SetLogLimit(5000);
  os.KeepSnapshots(true);
}

// qva.exe's whole run on `os`, from the program-wide state a start gives.
inline void RunMainOn(sim::SimOs* os) {
  platform::SetOs(os);
  gSettings = Settings();
  gWindow.reset();
  gWindows.reset();
  Main();
  gWindow.reset();
  gWindows.reset();
  platform::SetOs(nullptr);
}

}  // namespace sweep_jobs

#endif  // QVA_TESTS_SWEEP_JOBS_H_
