// The Windows 98/ME maintenance: paging back on, the old swap file deleted
// at the next start, then the disk checker and the defragmenter.
#ifndef QVA_TASKS_WIN9X_H_
#define QVA_TASKS_WIN9X_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/os.h"

// A 98/ME tool as the branch starts it: its program's path and the whole
// command line. A program path too long for the launch functions is a
// launch that fails (ToolFits).
struct ToolCommand {
  std::string program;
  std::string command_line;
};
// "WinDir\Scandskw.exe"  /Noninteractive /Silent (two blanks).
ToolCommand ScanDiskCommand(const std::string& win_dir);
// "WinDir\Defrag.exe" BootDrive /Noprompt, BootDrive whole.
ToolCommand DefragCommand(const std::string& win_dir,
                          const std::string& boot_drive);
inline bool ToolFits(const ToolCommand& tool) {
  return platform::PathFits(tool.program);
}

// The entry of System.ini that switches paging back on.
inline constexpr char kPagingSection[] = "386Enh";
inline constexpr char kPagingKey[] = "Paging";
inline constexpr char kPagingOn[] = "on";

// WinDir\System.ini, where [386Enh] Paging=on is written; empty where no
// such write is made: an empty WinDir names no Windows folder (the file
// would be one of no one's in the root of the current drive), and a path
// too long for the file functions fails its step.
std::string SystemIniPath(const std::string& win_dir);
// WinDir\wininit.ini, or empty as for System.ini.
std::string WininitPath(const std::string& win_dir);
// The deletion's line, NUL=<folder>\win386.swp, where `folder` is the
// Windows folder's short (8.3) form where it has one; empty where the
// swap file's path is too long for Windows to act on.
std::string SwapFileLine(const std::string& folder);
// The lines to append to wininit.ini for `line`, given what a look at the
// file found: its last kWininitTail bytes (`read`: the file could be read)
// and whether it is there as a visible file. A last line without its line
// break is ended first, and [Rename] goes before the line unless the last
// section already is that one.
std::vector<std::string> WininitLines(bool read, const std::string& tail,
                                      bool exists, const std::string& line);
// How much of wininit.ini's end is read to find its last section header.
// The file holds a handful of lines; a last section longer than this gets a
// [Rename] line of its own, which does no harm.
inline constexpr std::size_t kWininitTail = 64 * 1024;

// Paging (when PageFile), disk checker (when ScanDisk), then the
// defragmenter in every case, each waited for.
void Run9xTasks();

// Writes Paging=on into [386Enh] of System.ini, flushed to disk, and
// schedules the swap file's deletion.
void EnablePaging9x();

// Appends "NUL=<short form of sFolder>\win386.swp" to wininit.ini in the
// Windows folder (sFolder as it stands when it has no short form), under a
// new "[Rename]" line unless a visible wininit.ini exists whose last section
// header is [Rename]. What the file already holds is kept byte for byte;
// only a last line without a line break (LF) is ended with CR LF first, so
// the new line stands on its own. A path too long for the file functions
// makes it write nothing. True when the lines were appended.
bool ScheduleSwapFileDelete(const std::string& sFolder);

#endif  // QVA_TASKS_WIN9X_H_
