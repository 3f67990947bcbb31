// qvstage: stages a job for qva.exe on the machine it runs on, as the main
// application would, from the machine's own facts; says what the next
// log-on's qva.exe will do with the job staged now; prints the record of
// the last run; removes a staged job.
//
//   qvstage stage [/restart] [/shutdown] [/reminder] [/scandisk] [/paging]
//                 [/report]
//   qvstage plan
//   qvstage record
//   qvstage remove
//   qvstage /?
//
// Bad input, or a machine that cannot take a job, changes nothing and ends
// with a message on the error stream and its exit code. A refusal by
// Windows ends with code 4 and says what is left, as does a paging-file
// list that another program wrote meanwhile, with 5; at no point, refused or
// cut off, does a shortcut that the shell would start stand beside less
// than one job's whole settings, and a copy of a paging-file list that the
// machine does not hold is never deleted.
#ifndef QVA_STAGE_STAGE_H_
#define QVA_STAGE_STAGE_H_

#include <string>
#include <vector>

#include "run/qv_keys.h"

// Exit codes. 3 stays the runtime's own: an allocation that failed.
inline constexpr int kStageDone = 0;
inline constexpr int kStageUsage = 1;    // unknown command or option
inline constexpr int kStageUnfit = 2;    // this machine cannot take a job
inline constexpr int kStageRefused = 4;  // Windows refused: what is left is said
// Another program wrote a paging-file list into qv\XP while stage ran: that
// list is kept, and what is left of the new job is said.
inline constexpr int kStageOvertaken = 5;
// plan's own: the job runs, but with warnings; no job is staged. Both, like
// kStageDone, go to the standard output: they are the plan.
inline constexpr int kPlanWarnings = 6;
inline constexpr int kPlanNoJob = 7;


// The words of a command line as Windows programs split it: blanks apart,
// double quotes around a word with blanks.
std::vector<std::string> CommandWords(const std::string& command_line);

struct Outcome;

// The whole program, on the command line Windows gives it; the exit code.
// `outcome`, when given, receives the command's outcome as written.
int StageMain(Outcome* outcome = nullptr);

#endif  // QVA_STAGE_STAGE_H_
