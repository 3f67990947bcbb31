// Every seam call that can fail, of every job in the table, failed in turn
// (once for each failure code it gives), and every job cut off after every
// call.
//
// For each job of the table: one clean run records its N calls; then N runs
// on the same set-up each make exactly one call fail, the way that call
// fails on Windows (see CodesFor and SimOs::FailCallAt). Every run, and the
// persistent state after every call of every run (what a power cut or a
// killed session leaves), is held to the same promises: Main returns within
// the job's time and call bounds, the closing action is the one the
// settings ask for and the machine allows, the session never ends with the
// start-up shortcut still there (the next log-on would run the job again),
// nothing is lost, and no keystroke goes anywhere but the console while it
// holds the focus, nor to a console whose user interface Windows did not
// name as English. What the machine allows is read from the simulation,
// never from the program's own outcome: a qva.lnk in either place at the
// run's end, or a place whose last look Windows would not answer, holds a
// restart or shutdown back, and the reminder is shown in its place. A job
// that asks for the run's record is held to it as well: at every cut, and
// at the moment the session's end is asked for, the record claims nothing
// that the simulation shows not done, and never mixes this run's values
// with the earlier run's record the job starts with; a record write that
// fails leaves the run's work, its end and its keystrokes as they were; and
// the record's emptying is also failed twice over, every pair of its calls
// together.
//
// System.ini is checked as the program can affect it: its file must keep
// every byte, and the only initialisation-file write may be [386Enh]
// Paging=on into it. Keeping the other lines of the file is
// WritePrivateProfileString's own work, which the simulation does not
// model; the program never edits System.ini in any other way.
//
// What the sweep cannot ask for, because Windows gives no way to keep it:
// - A setting whose read fails is taken as absent (its default), one whose
//   conversion fails keeps its starting value (False): the stored choice
//   cannot be learnt. Such a run is held to the closing action of the
//   settings as read, and every other setting must still read as stored.
//   An unreadable StartupFolder names no shortcut, but the Startup folder
//   that the shell names (which every job stores, as Windows does) still
//   finds it.
// - A cut inside one write is not modelled: the unit of a cut is one call.
//   The registry writes each value and deletes each key whole; a
//   wininit.ini append cut inside the write can leave part of its line.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <set>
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
#include "tests/sweep_jobs.h"
#include "tests/sweep_oracle.h"

namespace {

using namespace std::string_literals;
using platform::kHkeyCurrentUser;
using platform::kHkeyLocalMachine;
using State = sim::SimOs::PersistentState;
using sweep::CodesFor;
using sweep::KeyIn;
using sweep::Values;
using namespace sweep_jobs;

const std::string kSavedPath =
    "hkcu\\software\\vb and vba program settings\\qv\\xp";
const std::string kRecordPath =
    "hkcu\\software\\vb and vba program settings\\qv\\lastrun";
const std::string kMachinePath =
    "hklm\\system\\currentcontrolset\\control\\session manager\\memory "
    "management";

// --- Nothing lost -----------------------------------------------------------

// The strings of a REG_MULTI_SZ; the terminators at its end are none.
std::vector<std::string> Strings(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t nul = bytes.find('\0', start);
    const std::size_t end = nul == std::string::npos ? bytes.size() : nul;
    out.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

bool SameFile(const sim::SimFile& a, const sim::SimFile& b) {
  return a.content == b.content && a.hidden == b.hidden && a.system == b.system &&
         a.read_only == b.read_only && a.directory == b.directory;
}


bool MachineHoldsTheSavedList(const Values* machine) {
  if (machine == nullptr) return false;
  const auto it = machine->find("pagingfiles");
  return it != machine->end() && it->second.first == platform::kRegMultiSz &&
         Strings(it->second.second) == kSavedStrings;
}

// Every broken promise of one state, as text; empty when all hold.
std::vector<std::string> Lost(const Job& job, const State& before,
                              const State& now) {
  std::vector<std::string> lost;
  // The registry.
  std::set<std::string> paths;
  for (const auto& [path, values] : before.keys) paths.insert(path);
  for (const auto& [path, values] : now.keys) paths.insert(path);
  for (const std::string& path : paths) {
    const Values* was = KeyIn(before, path);
    const Values* is = KeyIn(now, path);
    const bool same = (was == nullptr) == (is == nullptr) &&
                      (was == nullptr || *was == *is);
    if (same) continue;
    if (path == kSavedPath && job.restores_paging && is == nullptr) continue;
    if (path == kRecordPath && job.report) continue;
    if (path == kMachinePath && job.restores_paging && was != nullptr &&
        is != nullptr) {
      Values was_rest = *was;
      Values is_rest = *is;
      was_rest.erase("pagingfiles");
      is_rest.erase("pagingfiles");
      if (was_rest == is_rest && MachineHoldsTheSavedList(is)) continue;
    }
    lost.push_back("key touched: " + path);
  }
  if (job.restores_paging) {
    const Values* machine = KeyIn(now, kMachinePath);
    const Values* machine_before = KeyIn(before, kMachinePath);
    const bool machine_unchanged =
        machine != nullptr && machine_before != nullptr &&
        machine->count("pagingfiles") == machine_before->count("pagingfiles") &&
        (machine->count("pagingfiles") == 0 ||
         machine->at("pagingfiles") == machine_before->at("pagingfiles"));
    const Values* saved = KeyIn(now, kSavedPath);
    const Values* saved_before = KeyIn(before, kSavedPath);
    const bool saved_kept = (saved == nullptr) == (saved_before == nullptr) &&
                            (saved == nullptr || *saved == *saved_before);
    if (!MachineHoldsTheSavedList(machine) &&
        !(machine_unchanged && saved_kept)) {
      lost.push_back("paging-file list: the machine's is not the saved one, "
                     "and it or the saved copy has changed");
    }
  }
  // The files.
  const std::string shortcut = sim::SimOs::Lower(StartupFolderOf(job) + "\\qva.lnk");
  const std::string wininit = sim::SimOs::Lower(job.win_dir + "\\wininit.ini");
  std::set<std::string> files;
  for (const auto& [path, file] : before.files) files.insert(path);
  for (const auto& [path, file] : now.files) files.insert(path);
  for (const std::string& path : files) {
    const auto was = before.files.find(path);
    const auto is = now.files.find(path);
    const bool had = was != before.files.end();
    const bool has = is != now.files.end();
    if (had && has && SameFile(was->second, is->second)) continue;
    if (!had && !has) continue;
    if (path == shortcut && !has) continue;
    // Its read-only attribute goes before its deletion.
    if (path == shortcut && had && has &&
        was->second.content == is->second.content &&
        was->second.directory == is->second.directory) {
      continue;
    }
    if (!job.win_dir.empty() && path == wininit && has) {
      const std::string old = had ? was->second.content : "";
      const std::string& content = is->second.content;
      sim::SimFile kept = is->second;
      kept.content = old;
      if (content.compare(0, old.size(), old) != 0 ||
          (had && !SameFile(kept, was->second))) {
        lost.push_back("wininit.ini lost bytes it had");
        continue;
      }
      std::string added = content.substr(old.size());
      if (added.size() < 2 || added.compare(added.size() - 2, 2, "\r\n") != 0) {
        lost.push_back("wininit.ini: what was appended is no whole line");
        continue;
      }
      // A line glued to an unfinished last one spoils both.
      if (!old.empty() && old.back() != '\n' && added.compare(0, 2, "\r\n") != 0) {
        lost.push_back("wininit.ini: the new line joins the last one it had");
      }
      if (!had && added.compare(0, 10, "[Rename]\r\n") != 0) {
        lost.push_back("wininit.ini: created without its [Rename] line");
      }
      std::size_t start = 0;
      while (start < added.size()) {
        const std::size_t end = added.find("\r\n", start);
        const std::string line = added.substr(start, end - start);
        if (line != "" && line != "[Rename]" &&
            line != "NUL=" + job.win_dir + "\\win386.swp") {
          lost.push_back("wininit.ini: a line of no one's: " + line);
        }
        start = end + 2;
      }
      continue;
    }
    lost.push_back("file touched: " + path);
  }
  // The initialisation-file writes.
  for (const auto& [entry, value] : now.profile) {
    if (before.profile.count(entry) != 0 && before.profile.at(entry) == value) {
      continue;
    }
    if (!job.win_dir.empty() &&
        entry == sim::SimOs::Lower(job.win_dir + "\\System.ini|386Enh|Paging") &&
        value == "on") {
      continue;
    }
    lost.push_back("initialisation file written: " + entry + "=" + value);
  }
  return lost;
}

// --- One run ----------------------------------------------------------------

struct RunResult {
  std::vector<std::string> closing;  // ExitWindowsEx and MessageBoxA calls
  Settings settings;
  std::uint64_t now_ms = 0;
  std::size_t calls_made = 0;
  std::vector<sim::Call> calls;  // the first ones, up to the log limit
  std::vector<State> snapshots;
  State end;
  std::vector<sim::Keystrokes> keystrokes;
  std::set<std::uint32_t> consoles;
  std::size_t failed_call = 0;  // the (first) call made to fail, 0 for none
  std::map<std::size_t, long> failed;  // every call made to fail, its code
  bool session_ended = false;
  std::vector<sim::SimOs::Launch> launches;
  std::map<std::uint32_t, std::uint64_t> ended_at;  // process id -> time
  // The persistent state as the session's end was asked for.
  std::optional<State> at_session_end;
};

RunResult RunMain(const sim::SimOs& prototype,
                  const std::map<std::size_t, long>& failing) {
  sim::SimOs os = prototype;
  RunResult run;
  for (const auto& [index, code] : failing) os.FailCallAt(index, code);
  run.failed = failing;
  run.failed_call = failing.empty() ? 0 : failing.begin()->first;
  os.ObserveCalls({"ExitWindowsEx", "MessageBoxA"}, [&run, &os](const sim::Call& call) {
    run.closing.push_back(call.ToString());
    if (call.name == "ExitWindowsEx" && !run.at_session_end) {
      run.at_session_end = os.State();
      run.at_session_end->after_call = os.calls_made();
    }
  });
  RunMainOn(&os);
  run.settings = gSettings;
  run.now_ms = os.now_ms();
  run.calls_made = os.calls_made();
  run.calls = os.calls();
  run.snapshots = os.snapshots();
  run.end = os.State();
  run.keystrokes = os.keystrokes();
  run.launches = os.launches();
  run.session_ended = os.session_end().has_value();
  for (const sim::SimOs::Launch& launch : os.launches()) {
    if (const auto ended = os.EndedAt(launch.id)) run.ended_at[launch.id] = *ended;
  }
  for (const sim::SimOs::Launch& launch : os.launches()) {
    if (sim::SimOs::Lower(launch.program).find("mmc.exe") != std::string::npos) {
      run.consoles.insert(launch.id);
    }
  }
  return run;
}

// Whether the machine holds, or may hold, a shortcut that the shell would
// start qva.exe from at the next log-on: one in either place at the run's
// end, or a place that the run looked in and Windows would not answer for
// (a drive not ready; a last look made to fail). A place the run never
// looked in, its name unreadable, is one qva.exe cannot see: the
// contract lets the restart follow; but where no source names the shell's
// folder at all, the shell may start one there, and the session's end is
// held back.
bool ShortcutMayRemain(const Job& job, const RunResult& run) {
  if (job.shell_names_none) return true;
  for (const std::string& path : ShortcutPaths(job)) {
    if (sweep::HasFile(run.end, path) ||
        sweep::LastLookUnanswered(run.calls, path, run.failed, job.not_ready)) {
      return true;
    }
  }
  return false;
}

// The closing call the settings as read ask for and the machine allows: a
// restart or shutdown with a shortcut that may remain would bring the run
// back at every log-on, so the reminder asks the user instead.
std::string ClosingOf(const Job& job, const RunResult& run) {
  const Settings& s = run.settings;
  const bool held = ShortcutMayRemain(job, run);
  if (s.Restart != 0) return held ? kReminder : kRestart;
  if (s.Shutdown != 0) return held ? kReminder : kShutdown;
  if (s.Manual != 0) return kReminder;
  return "";
}

std::map<std::string, std::string> Fields(const Settings& s) {
  return {{"WinVer", std::to_string(s.WinVer)},
          {"WinDir", s.WinDir},
          {"BootDrive", s.BootDrive},
          {"StartupFolder", s.StartupFolder},
          {"ScanDisk", std::to_string(s.ScanDisk)},
          {"PageFile", std::to_string(s.PageFile)},
          {"Restart", std::to_string(s.Restart)},
          {"Shutdown", std::to_string(s.Shutdown)},
          {"Manual", std::to_string(s.Manual)}};
}

// The setting whose read each call of the clean run belongs to ("" for
// none): from the opening of the settings key to the conversion of its text.
std::vector<std::string> SettingReads(const std::vector<sim::Call>& calls) {
  std::vector<std::string> of(calls.size());
  const std::string settings_key = "\""s + kSettingsKey + "\"";
  std::size_t i = 0;
  while (i < calls.size()) {
    if (calls[i].name != "RegOpenKeyExA" || calls[i].args.size() < 2 ||
        calls[i].args[1] != settings_key) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    std::string name;
    while (end < calls.size()) {
      const std::string& n = calls[end].name;
      if (n == "RegQueryValueExA") {
        if (name.empty()) name = calls[end].args[1].substr(1, calls[end].args[1].size() - 2);
      } else if (n != "RegCloseKey" && n != "TextToBool" && n != "TextToDecimal") {
        break;
      }
      ++end;
      if (n == "TextToBool" || n == "TextToDecimal") break;
    }
    for (std::size_t k = i; k < end; ++k) of[k] = name;
    i = end;
  }
  return of;
}


// --- The run's record -------------------------------------------------------

std::string RecordValue(const State& state, const std::string& name) {
  const Values* record = KeyIn(state, kRecordPath);
  if (record == nullptr) return "";
  const auto it = record->find(sim::SimOs::Lower(name));
  if (it == record->end()) return "";
  return it->second.second.substr(0, it->second.second.find('\0'));
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// Whether the run was made to fail its look at the user interface's
// language: then it learned none.
bool LanguageUnlearned(const RunResult& run) {
  for (const auto& [index, code] : run.failed) {
    if (index <= run.calls.size() &&
        run.calls[index - 1].name == "GetUserDefaultUILanguage") {
      return true;
    }
  }
  return false;
}

// Whether Windows gave the run an English user interface, in any region.
bool EnglishConsole(const Job& job, const RunResult& run) {
  return (job.ui_language & 0x3FF) == 0x09 && !LanguageUnlearned(run);
}

// The time of the call after which `state` was taken; the run's end when
// that call is past the log.
std::uint64_t TimeOf(const RunResult& run, const State& state) {
  if (state.after_call >= 1 && state.after_call <= run.calls.size()) {
    return run.calls[state.after_call - 1].at_ms;
  }
  return run.now_ms;
}

// The launch of `program` that had been made, and had not failed, by the
// time `state` was taken.
const sim::SimOs::Launch* LaunchedBy(const RunResult& run, const State& state,
                                     const std::string& program) {
  for (const sim::SimOs::Launch& launch : run.launches) {
    if (sim::SimOs::Lower(launch.program) == sim::SimOs::Lower(program) &&
        launch.at_ms <= TimeOf(run, state)) {
      return &launch;
    }
  }
  return nullptr;
}

const sim::Program* ProgramOf(const Job& job, const std::string& name) {
  for (const auto& [path, program] : job.programs) {
    if (StartsWith(sim::SimOs::Lower(path).substr(path.rfind('\\') + 1),
                   sim::SimOs::Lower(name))) {
      return &program;
    }
  }
  return nullptr;
}

std::string PathOf(const Job& job, const std::string& name) {
  for (const auto& [path, program] : job.programs) {
    if (ProgramOf(job, name) == &program) return path;
  }
  return "";
}

// What the record in `state` claims that the run had not done by then.
std::vector<std::string> Untrue(const Job& job, const RunResult& run,
                                const State& state) {
  std::vector<std::string> untrue;
  const auto claim = [&](const std::string& name, bool holds,
                         const std::string& why) {
    if (!holds) untrue.push_back(name + " \"" + RecordValue(state, name) + "\": " + why);
  };
  // A place counts once the run has looked in it; one it could not name
  // is not the record's to speak for.
  bool shortcut_there = false;
  for (const std::string& path : ShortcutPaths(job)) {
    if (sweep::Asked(run.calls, path, state.after_call) &&
        sweep::HasFile(state, path)) {
      shortcut_there = true;
    }
  }

  const std::string shortcut = RecordValue(state, "Shortcut");
  if (StartsWith(shortcut, "deleted") || shortcut == "not there") {
    claim("Shortcut", !shortcut_there, "the shortcut is there");
  } else if (shortcut == "stays") {
    bool anywhere = false;
    for (const std::string& path : ShortcutPaths(job)) {
      anywhere = anywhere || sweep::HasFile(state, path);
    }
    claim("Shortcut", anywhere, "the shortcut is gone");
  }  // "may still be there" claims nothing

  const std::string paging = RecordValue(state, "Paging");
  if (paging.find("System.ini written") != std::string::npos) {
    const auto it = state.profile.find(
        sim::SimOs::Lower(job.win_dir + "\\System.ini|386Enh|Paging"));
    claim("Paging", it != state.profile.end() && it->second == "on",
          "System.ini holds no Paging=on");
  }
  if (paging.find("wininit.ini written") != std::string::npos) {
    const auto it = state.files.find(sim::SimOs::Lower(job.win_dir + "\\wininit.ini"));
    claim("Paging",
          it != state.files.end() &&
              it->second.content.find("NUL=" + job.win_dir + "\\win386.swp\r\n") !=
                  std::string::npos,
          "wininit.ini holds no deletion line");
  }

  const std::string list = RecordValue(state, "PagingList");
  if (StartsWith(list, "restored")) {
    claim("PagingList", MachineHoldsTheSavedList(KeyIn(state, kMachinePath)),
          "the machine's list is not the saved one");
  }
  if (list.find("copy deleted") != std::string::npos) {
    claim("PagingList", KeyIn(state, kSavedPath) == nullptr, "the copy is there");
  }
  if (list.find("copy kept") != std::string::npos) {
    claim("PagingList", KeyIn(state, kSavedPath) != nullptr, "the copy is gone");
  }

  for (const char* tool : {"ScanDisk", "Defrag"}) {
    const std::string text = RecordValue(state, tool);
    if (!StartsWith(text, "running") && !StartsWith(text, "ended")) continue;
    const std::string exe = std::string(tool) == "ScanDisk" ? "Scandskw" : "Defrag";
    const sim::SimOs::Launch* launch = LaunchedBy(run, state, PathOf(job, exe));
    claim(tool, launch != nullptr, "the tool was never started");
    // 259 is also what a tool still at work reports, and the record says so.
    if (launch == nullptr || !StartsWith(text, "ended with ") ||
        text.find("or still running") != std::string::npos) {
      continue;
    }
    const auto ended = run.ended_at.find(launch->id);
    claim(tool, ended != run.ended_at.end() && ended->second <= TimeOf(run, state),
          "the tool had not ended");
    claim(tool, StartsWith(text, "ended with " +
                                     std::to_string(ProgramOf(job, exe)->exit_code)),
          "not the tool's exit code");
  }

  const std::string console = RecordValue(state, "Console");
  const std::string keys = RecordValue(state, "Keys");
  std::vector<std::string> typed;
  for (const sim::Keystrokes& k : run.keystrokes) typed.push_back(k.keys);
  if (!console.empty() && console != "not started") {
    const sim::SimOs::Launch* launch =
        LaunchedBy(run, state, PathOf(job, "mmc"));
    claim("Console", launch != nullptr, "the console was never started");
    if (launch != nullptr && console == "completion shown") {
      claim("Console",
            typed == std::vector<std::string>{"%A", "D"} &&
                TimeOf(run, state) >=
                    launch->at_ms + static_cast<std::uint64_t>(
                                        ProgramOf(job, "mmc")->completion_after_ms),
            "the completion window cannot have shown");
    }
    if (launch != nullptr && console == "24 hours passed") {
      claim("Console", TimeOf(run, state) >= launch->at_ms + kCompletionWaitLimitMs,
            "24 hours had not passed");
    }
    if (launch != nullptr && console == "ended without completion") {
      const bool failed_look =
          run.failed_call != 0 && run.failed_call <= run.calls.size() &&
          run.calls[run.failed_call - 1].name == "HasProcessEnded";
      claim("Console", run.ended_at.count(launch->id) != 0 || failed_look,
            "the console had not ended");
    }
  }
  if (keys == "typed") {
    claim("Keys", typed == std::vector<std::string>{"%A", "D"}, "not both typed");
  } else if (StartsWith(keys, "Alt+A only")) {
    claim("Keys", typed == std::vector<std::string>{"%A"}, "not Alt+A alone");
  } else if (StartsWith(keys, "none")) {
    claim("Keys", typed.empty(), "keys were typed");
  }
  if (StartsWith(keys, "none: console in language ")) {
    char language[5];
    std::snprintf(language, sizeof language, "%04X", job.ui_language);
    claim("Keys",
          !EnglishConsole(job, run) && !LanguageUnlearned(run) &&
              keys == "none: console in language "s + language,
          "not the language Windows gave");
  } else if (keys == "none: console language unknown") {
    claim("Keys", job.ui_language == 0 || LanguageUnlearned(run),
          "Windows gave the language");
  }

  const std::string closing = RecordValue(state, "Closing");
  const std::string asked = ClosingOf(job, run);
  if (closing == "restart" || StartsWith(closing, "restart refused")) {
    claim("Closing", asked == kRestart, "no restart was asked for");
  } else if (closing == "shutdown" || StartsWith(closing, "shutdown refused")) {
    claim("Closing", asked == kShutdown, "no shutdown was asked for");
  } else if (closing == "reminder") {
    claim("Closing", asked == kReminder && run.settings.Manual != 0,
          "no reminder was chosen");
  } else if (closing.find("held back") != std::string::npos) {
    claim("Closing", asked == kReminder && ShortcutMayRemain(job, run),
          "the shortcut did not stay");
  }
  if (closing.find("refused") != std::string::npos) {
    claim("Closing", !run.session_ended, "Windows ended the session");
  }
  return untrue;
}

// Whether the record in `state` is still the earlier run's, which the job
// started with.
bool EarlierRecord(const State& state) {
  const Values* record = KeyIn(state, kRecordPath);
  return record != nullptr && record->count("note") != 0;
}

// Why the record in `state` mixes this run's values with the earlier
// run's; empty when it does not: a record that still holds any of the
// earlier run's must hold all of it, and nothing else.
std::string Mixed(const State& state) {
  if (!EarlierRecord(state)) return "";
  Values earlier;
  for (const auto& [name, text] : kEarlierRecord) {
    earlier[sim::SimOs::Lower(name)] = {platform::kRegSz, text + '\0'};
  }
  return *KeyIn(state, kRecordPath) == earlier
             ? ""
             : "the record mixes this run's values with the earlier run's";
}

// The calls that serve the record alone: a failure of one of them may
// change the record, and nothing else.
std::vector<bool> RecordCalls(const std::vector<sim::Call>& calls) {
  std::vector<bool> of(calls.size(), false);
  bool in_write = false;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const sim::Call& call = calls[i];
    bool names_record = false;
    for (const std::string& arg : call.args) {
      if (sim::SimOs::Lower(arg).find("\\qv\\lastrun") != std::string::npos) {
        names_record = true;
      }
    }
    if (names_record) {
      in_write = true;
    } else if (!in_write || (call.name != "RegSetValueExA" &&
                             call.name != "RegCloseKey")) {
      in_write = false;
    }
    of[i] = in_write || call.name == "GetLocalTime" ||
            call.name == "GetExitCodeProcess" || call.name == "GetVersionExA";
  }
  return of;
}

bool NamesRecord(const sim::Call& call) {
  for (const std::string& arg : call.args) {
    if (sim::SimOs::Lower(arg).find("\\qv\\lastrun") != std::string::npos) return true;
  }
  return false;
}

State WithoutRecord(State state) {
  state.keys.erase(kRecordPath);
  return state;
}

class FaultSweep : public ::testing::TestWithParam<Job> {
 protected:
  ~FaultSweep() override {
    gWindow.reset();
    gWindows.reset();
    platform::SetOs(nullptr);
  }
  // Findings are gathered and reported together, the first few in full.
  void Find(const std::string& what) { findings_.push_back(what); }
  void ReportFindings() {
    for (std::size_t k = 0; k < findings_.size() && k < 40; ++k) {
      ADD_FAILURE() << findings_[k];
    }
  }
  std::vector<std::string> findings_;

  // A failure of calls that serve the record alone leaves the run's work,
  // its end and its keystrokes as they were without it.
  void CheckRecordAlone(const Job& job, const RunResult& clean,
                        const RunResult& failed, const std::string& what) {
    if (failed.closing != clean.closing) {
      Find(job.name + " "s + what + ": the record's failure changed the closing action");
    }
    if (!(WithoutRecord(failed.end).keys == WithoutRecord(clean.end).keys) ||
        !(failed.end.profile == clean.end.profile) ||
        failed.end.files.size() != clean.end.files.size()) {
      Find(job.name + " "s + what + ": the record's failure changed the run's work");
    }
    std::vector<std::string> a, b;
    for (const auto& k : failed.keystrokes) a.push_back(k.keys);
    for (const auto& k : clean.keystrokes) b.push_back(k.keys);
    if (a != b) {
      Find(job.name + " "s + what + ": the record's failure changed the keystrokes");
    }
  }

  // Every promise of one run; `failed` names the failed call, if any.
  void Check(const Job& job, const RunResult& run, const State& before,
             const Settings& clean, const std::string& failed,
             const std::string& setting_read) {
    const std::string where = job.name + " "s + failed;
    if (run.now_ms > job.bound_ms) {
      Find(where + ": ran " + std::to_string(run.now_ms) + " ms");
    }
    // The closing action follows the settings as read; a failure may change
    // only the one setting it was reading.
    const auto want = Fields(clean);
    const auto got = Fields(run.settings);
    // The setting being read may come out as stored, as its default (the
    // read failed: absent) or as its starting value (the conversion failed).
    const auto start = Fields(Settings());
    for (const auto& [field, value] : want) {
      const std::string& as_read = got.at(field);
      if (as_read == value) continue;
      if (field == setting_read &&
          (as_read == start.at(field) ||
           (field == "Restart" && as_read == std::to_string(kTrue)))) {
        continue;
      }
      Find(where + ": setting " + field + " read as " + as_read);
    }
    std::vector<std::string> closing;
    if (!ClosingOf(job, run).empty()) closing.push_back(ClosingOf(job, run));
    if (run.closing != closing) {
      Find(where + ": closing action " +
           (run.closing.empty() ? "none" : run.closing.front()));
    }
    const bool ends_session =
        !run.closing.empty() && run.closing.front().rfind("ExitWindowsEx", 0) == 0;
    for (const std::string& path : ShortcutPaths(job)) {
      if (ends_session && sweep::HasFile(run.end, path)) {
        Find(where + ": the session ends with the shortcut " + path +
             " still there, and the next log-on runs the job again");
      }
    }
    for (const sim::Keystrokes& keys : run.keystrokes) {
      if (keys.process == 0 || run.consoles.count(keys.process) == 0) {
        Find(where + ": keys \"" + keys.keys + "\" went to a window of process " +
             std::to_string(keys.process));
      }
      if (!EnglishConsole(job, run)) {
        Find(where + ": keys \"" + keys.keys +
             "\" went to a console not known to be English");
      }
    }
    if (job.report) {
      for (const State& cut : run.snapshots) {
        if (const std::string mixed = Mixed(cut); !mixed.empty()) {
          Find(where + ", cut after call " + std::to_string(cut.after_call) +
               ": " + mixed);
        }
        // The earlier run's record speaks of that run, not this one.
        if (EarlierRecord(cut)) continue;
        for (const std::string& untrue : Untrue(job, run, cut)) {
          Find(where + ", cut after call " + std::to_string(cut.after_call) +
               ": the record says " + untrue);
        }
      }
      if (const std::string mixed = Mixed(run.end); !mixed.empty()) {
        Find(where + ", at the end: " + mixed);
      }
      if (!EarlierRecord(run.end)) {
        for (const std::string& untrue : Untrue(job, run, run.end)) {
          Find(where + ", at the end: the record says " + untrue);
        }
      }
      const bool clean_record_write_failed = failed != "clean run";
      if (run.at_session_end && !EarlierRecord(*run.at_session_end)) {
        const std::string asked =
            run.closing.front() == kRestart ? "restart" : "shutdown";
        // A write that failed leaves no Closing, which claims nothing.
        const std::string closing = RecordValue(*run.at_session_end, "Closing");
        if (closing != asked && !(clean_record_write_failed && closing.empty())) {
          Find(where + ": the record does not say \"" + asked +
               "\" as the session's end is asked for");
        }
      }
    }
    for (const State& cut : run.snapshots) {
      for (const std::string& lost : Lost(job, before, cut)) {
        Find(where + ", cut after call " + std::to_string(cut.after_call) +
             ": " + lost);
      }
    }
    for (const std::string& lost : Lost(job, before, run.end)) {
      Find(where + ", at the end: " + lost);
    }
  }
};

TEST_P(FaultSweep, EveryCallFailedInTurnAndEveryCutKeepTheJobsPromises) {
  const Job& job = GetParam();
  sim::SimOs prototype;
  SetUpJob(job, prototype);
  const State before = prototype.State();

  const RunResult clean = RunMain(prototype, {});
  const std::size_t n = clean.calls_made;
  Check(job, clean, before, clean.settings, "clean run", "");
  ReportFindings();
  ASSERT_TRUE(findings_.empty()) << job.name << ": the clean run breaks promises";
  ASSERT_EQ(clean.calls.size(), n) << job.name << ": the clean run must fit the log";
  ASSERT_EQ(clean.closing, std::vector<std::string>{job.closing})
      << job.name << ": the clean run's closing action";
  if (job.restores_paging && job.saved_list) {
    ASSERT_TRUE(MachineHoldsTheSavedList(KeyIn(clean.end, kMachinePath)))
        << job.name << ": the clean run restores the list";
  }
  if (job.report) {
    for (const char* name :
         {"Program", "Started", "Shortcut", "Windows", "Branch", "Ended", "Closing"}) {
      ASSERT_NE(RecordValue(clean.end, name), "")
          << job.name << ": the clean run's record has no " << name;
    }
  }
  std::size_t cuts = clean.snapshots.size();

  const std::vector<std::string> reads = SettingReads(clean.calls);
  const std::vector<bool> record_calls = RecordCalls(clean.calls);
  std::size_t runs = 0;
  std::size_t cannot_fail = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    const sim::Call& call = clean.calls[i - 1];
    if (!sim::SimOs::CanFail(call.name)) {
      ++cannot_fail;  // the run would be the clean one again
      continue;
    }
    for (const long code : CodesFor(call.name)) {
      const RunResult failed = RunMain(prototype, {{i, code}});
      ++runs;
      cuts += failed.snapshots.size();
      const std::string what = "call " + std::to_string(i) + " " +
                               call.ToString() + " failed" +
                               (code != 0 ? " with " + std::to_string(code) : "");
      Check(job, failed, before, clean.settings, what, reads[i - 1]);
      if (record_calls[i - 1]) CheckRecordAlone(job, clean, failed, what);
    }
  }

  // The record's emptying, failed twice over: its deletion together with
  // each call of the look that follows a failed one. The look's opening is
  // refused, never answered "not found": Windows saying the key is gone
  // would have to be true, and failing a call cannot make it so.
  std::size_t pairs = 0;
  for (std::size_t i = 1; job.report && i <= n; ++i) {
    const sim::Call& deletion = clean.calls[i - 1];
    if (deletion.name != "RegDeleteKeyA" || !NamesRecord(deletion)) continue;
    for (const long first_code : CodesFor(deletion.name)) {
      const RunResult first = RunMain(prototype, {{i, first_code}});
      for (std::size_t j = i + 1; j <= first.calls.size(); ++j) {
        const sim::Call& look = first.calls[j - 1];
        const bool opening = look.name == "RegOpenKeyExA" && NamesRecord(look);
        const bool closing_it = look.name == "RegCloseKey" && j == i + 2 &&
                                first.calls[i].name == "RegOpenKeyExA";
        if (!opening && !closing_it) break;
        for (const long code : opening ? std::vector<long>{platform::kErrorAccessDenied}
                                       : CodesFor(look.name)) {
          const RunResult both = RunMain(prototype, {{i, first_code}, {j, code}});
          ++pairs;
          cuts += both.snapshots.size();
          const std::string what = "calls " + std::to_string(i) + " " +
                                   deletion.ToString() + " and " + std::to_string(j) +
                                   " " + look.ToString() + " failed";
          Check(job, both, before, clean.settings, what, "");
          CheckRecordAlone(job, clean, both, what);
        }
      }
    }
  }

  std::printf("[ FaultSweep ] %s: N = %zu calls; %zu failed runs checked "
              "(%zu calls have no failure to give), %zu more with two of the "
              "record's calls failed; %zu cut points checked\n",
              job.name, n, runs, cannot_fail, pairs, cuts);
  std::fflush(stdout);
  RecordProperty("N", static_cast<int>(n));
  RecordProperty("runs", static_cast<int>(runs));

  ReportFindings();
  EXPECT_TRUE(findings_.empty()) << findings_.size() << " broken promises";
}

INSTANTIATE_TEST_SUITE_P(Jobs, FaultSweep, ::testing::ValuesIn(Jobs()),
                         [](const ::testing::TestParamInfo<Job>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
