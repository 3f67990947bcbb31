#include "tasks/win9x.h"

#include <string>
#include <vector>

#include "platform/os.h"
#include "run/run_record.h"
#include "run/settings.h"
#include "tasks/process_wait.h"

using platform::TheOs;

namespace {

// Marks the tool's record value as running once it has started.
class RunningNote final : public ToolWatcher {
 public:
  explicit RunningNote(RecordName value) : value_(value) {}
  void Started() override { RecordRunning(value_); }

 private:
  RecordName value_;
};

std::string ToolRunText(const ToolRun& run) {
  switch (run.end) {
    case ToolRun::End::kNotStarted:
      return "not started";
    case ToolRun::End::kTimeLimit:
      return "still running at the time limit";
    case ToolRun::End::kEnded:
      break;
  }
  if (!run.code_known) return "ended, exit code unknown";
  std::string text = "ended with " + std::to_string(run.exit_code);
  // Also what a tool still at work reports, should its handle no longer
  // tell whether it has ended.
  if (run.exit_code == 259) text += ", or still running";
  return text;
}

// A tool whose path is too long for the launch functions is passed over,
// as a launch that fails is. `value` names the tool's value in the record.
void RunTool(const ToolCommand& tool, RecordName value) {
  ToolRun run;
  if (ToolFits(tool)) {
    RunningNote note(value);
    run = RunHiddenWait(tool.command_line, 0, &note);
  }
  RecordValue(value, ToolRunText(run));
}

// ASCII letters only, whatever the locale: section names are compared so.
char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Whether the last section header in `text` is exactly [Rename], in any
// case. A header written any other way counts as another section: a
// [Rename] line too many is harmless, a deletion line outside [Rename] is
// never carried out. When `text` is only the file's tail, its first line
// may be a cut one and is not looked at.
bool LastSectionIsRename(const std::string& text, bool cut) {
  std::size_t start = 0;
  if (cut) {
    const std::size_t first_break = text.find('\n');
    if (first_break == std::string::npos) return false;
    start = first_break + 1;
  }
  bool rename = false;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '[') {
      rename = SameIgnoringCase(line, "[Rename]");
    }
    start = end + 1;
  }
  return rename;
}

}  // namespace

void Run9xTasks() {
  if (gSettings.PageFile != 0) {
    EnablePaging9x();
  } else {
    RecordValue(RecordName::kPaging, "not chosen");
  }
  if (gSettings.ScanDisk != 0) {
    RunTool(ScanDiskCommand(gSettings.WinDir), RecordName::kScanDisk);
  } else {
    RecordValue(RecordName::kScanDisk, "not chosen");
  }
  RunTool(DefragCommand(gSettings.WinDir, gSettings.BootDrive),
          RecordName::kDefrag);
}

namespace {

// The program's path is quoted: a Windows folder with a blank in it would
// otherwise run a different program (C:\My.exe for C:\My Windows\...).
ToolCommand Tool(const std::string& win_dir, const char* name,
                 const std::string& arguments) {
  const std::string program = win_dir + "\\" + name;
  return {program, "\"" + program + "\"" + arguments};
}

// A file in the Windows folder, for the two ini files.
std::string WindowsFile(const std::string& win_dir, const char* name) {
  if (win_dir.empty()) return std::string();
  const std::string path = win_dir + "\\" + name;
  return platform::PathFits(path) ? path : std::string();
}

}  // namespace

ToolCommand ScanDiskCommand(const std::string& win_dir) {
  return Tool(win_dir, "Scandskw.exe",
              std::string(" ") + " /Noninteractive" + " /Silent");
}

ToolCommand DefragCommand(const std::string& win_dir,
                          const std::string& boot_drive) {
  return Tool(win_dir, "Defrag.exe", " " + boot_drive + " /Noprompt");
}

std::string SystemIniPath(const std::string& win_dir) {
  return WindowsFile(win_dir, "System.ini");
}

std::string WininitPath(const std::string& win_dir) {
  return WindowsFile(win_dir, "wininit.ini");
}

std::string SwapFileLine(const std::string& folder) {
  const std::string swap_file = folder + "\\win386.swp";
  // A path Windows could not act on is not worth a line.
  if (!platform::PathFits(swap_file)) return std::string();
  return "NUL=" + swap_file;
}

std::vector<std::string> WininitLines(bool read, const std::string& tail,
                                      bool exists, const std::string& line) {
  std::vector<std::string> lines;
  // A last line left without its line break would swallow the first new
  // one ("NUL=C:\OLD.TMPNUL=..."), spoiling both operations at the next
  // start; it is ended first. A file that is there but cannot be read is
  // ended all the same: an empty line does no harm, a joined one does.
  if (read ? !tail.empty() && tail.back() != '\n' : exists) {
    lines.push_back("");
  }
  // Only lines under [Rename] are carried out; a file whose last section is
  // another one, or that has none, gets the header first.
  if (!exists || !LastSectionIsRename(tail, tail.size() == kWininitTail)) {
    lines.push_back("[Rename]");
  }
  lines.push_back(line);
  return lines;
}

void EnablePaging9x() {
  if (gSettings.PageFile == 0) return;
  bool system_ini_written = false;
  bool wininit_written = false;
  // An empty WinDir (unreadable, or never stored) names no Windows folder:
  // "\System.ini" and "\wininit.ini" would be files of no one's in the root
  // of the current drive.
  if (!gSettings.WinDir.empty()) {
    if (const std::string system_ini = SystemIniPath(gSettings.WinDir);
        !system_ini.empty()) {
      system_ini_written = TheOs().WritePrivateProfileString(
          kPagingSection, kPagingKey, kPagingOn, system_ini);
      // Windows 9x caches System.ini; the forced restart that follows must
      // not lose the switch. What the flush answers says nothing of the
      // write (Wine answers it FALSE, having written at once).
      (void)TheOs().FlushPrivateProfile(system_ini);
    }
    wininit_written = ScheduleSwapFileDelete(gSettings.WinDir);
  }
  RecordValue(RecordName::kPaging, std::string("System.ini ") +
                            (system_ini_written ? "written" : "not written") +
                            ", wininit.ini " +
                            (wininit_written ? "written" : "not written"));
}

bool ScheduleSwapFileDelete(const std::string& sFolder) {
  const std::string wininit = WininitPath(gSettings.WinDir);
  if (wininit.empty()) return false;
  // Windows 9x works through wininit.ini before long file names are
  // available, and a line naming a long path does nothing then.
  std::string folder = sFolder;
  std::string short_folder;
  if (platform::PathFits(sFolder) &&
      TheOs().GetShortPathName(sFolder, &short_folder)) {
    folder = short_folder;
  }
  const std::string line = SwapFileLine(folder);
  if (line.empty()) return false;
  std::string tail;
  const bool read = TheOs().ReadFileTail(wininit, kWininitTail, &tail);
  const bool exists = TheOs().FileExists(wininit);
  return TheOs().AppendLines(wininit, WininitLines(read, tail, exists, line));
}
