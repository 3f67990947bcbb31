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

// Appends "NUL=<sFolder>\win386.swp" to wininit.ini in the Windows folder,
// under a new "[Rename]" line when no visible wininit.ini exists. What the
// file already holds is kept byte for byte; only a last line without a line
// break (LF) is ended with CR LF first, so the new line stands on its own.
void ScheduleSwapFileDelete(const std::string& sFolder);

#endif  // QVA_TASKS_WIN9X_H_
