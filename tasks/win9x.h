// The Windows 98/ME maintenance: paging back on, the old swap file deleted
// at the next start, then the disk checker and the defragmenter.
#ifndef QVA_TASKS_WIN9X_H_
#define QVA_TASKS_WIN9X_H_

#include <string>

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
