// qvstage's four commands. Each says what it did, or why it refused and
// what is left, in its Outcome.
#ifndef QVA_STAGE_COMMANDS_H_
#define QVA_STAGE_COMMANDS_H_

#include "stage/facts.h"
#include "stage/outcome.h"

// stage: the earlier job's shortcuts first, then its keys, then the new
// settings, the copy and last the shortcut; a refused write is undone,
// the new shortcut first.
Outcome Stage(const Choices& choices);

// remove: the shortcuts first; the settings and the copy only once no
// shortcut is left to start them.
Outcome Remove();

// record: the run's record in the order qva.exe writes it.
Outcome PrintRecord();

// plan: what the next log-on's qva.exe will do with the job staged now;
// changes nothing (stage/plan.h).
Outcome PlanJob();

#endif  // QVA_STAGE_COMMANDS_H_
