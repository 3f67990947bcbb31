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
  // An empty WinDir (unreadable, or never stored) names no Windows folder:
  // "\System.ini" and "\wininit.ini" would be files of no one's in the root
  // of the current drive.
  if (gSettings.WinDir.empty()) return;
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
  // start; it is ended first. A file that is there but cannot be read is
  // ended all the same: an empty line does no harm, a joined one does.
  std::string tail;
  const bool read = TheOs().ReadFileTail(wininit, 1, &tail);
  const bool exists = TheOs().FileExists(wininit);
  if (read ? !tail.empty() && tail.back() != '\n' : exists) {
    lines.push_back("");
  }
  if (!exists) lines.push_back("[Rename]");
  lines.push_back("NUL=" + sFolder + "\\win386.swp");
  (void)TheOs().AppendLines(wininit, lines);
}
