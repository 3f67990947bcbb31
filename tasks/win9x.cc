#include "tasks/win9x.h"

#include <string>
#include <vector>

#include "platform/os.h"
#include "run/settings.h"
#include "tasks/process_wait.h"

using platform::TheOs;

namespace {

// The program's path is quoted: a Windows folder with a blank in it would
// otherwise run a different program (C:\My.exe for C:\My Windows\...).
std::string QuotedProgram(const std::string& name) {
  return "\"" + gSettings.WinDir + "\\" + name + "\"";
}

}  // namespace

void Run9xTasks() {
  if (gSettings.PageFile != 0) EnablePaging9x();
  if (gSettings.ScanDisk != 0) {
    RunHiddenWait(QuotedProgram("Scandskw.exe") + " " + " /Noninteractive" +
                      " /Silent",
                  0);
  }
  RunHiddenWait(QuotedProgram("Defrag.exe") + " " + gSettings.BootDrive +
                    " /Noprompt",
                0);
}

void EnablePaging9x() {
  if (gSettings.PageFile == 0) return;
  const std::string system_ini = gSettings.WinDir + "\\System.ini";
  (void)TheOs().WritePrivateProfileString("386Enh", "Paging", "on", system_ini);
  // Windows 9x caches System.ini; the forced restart that follows must not
  // lose the switch.
  (void)TheOs().FlushPrivateProfile(system_ini);
  ScheduleSwapFileDelete(gSettings.WinDir);
}

void ScheduleSwapFileDelete(const std::string& sFolder) {
  const std::string wininit = gSettings.WinDir + "\\wininit.ini";
  std::vector<std::string> lines;
  // A last line left without its line break would swallow the first new
  // one ("NUL=C:\OLD.TMPNUL=..."), spoiling both operations at the next
  // start; it is ended first. A file that cannot be read is taken as it
  // comes.
  std::string tail;
  if (TheOs().ReadFileTail(wininit, 1, &tail) && !tail.empty() &&
      tail.back() != '\n') {
    lines.push_back("");
  }
  if (!TheOs().FileExists(wininit)) lines.push_back("[Rename]");
  lines.push_back("NUL=" + sFolder + "\\win386.swp");
  (void)TheOs().AppendLines(wininit, lines);
}
