// The closing action: what the run ends with, decided from the settings as
// read and from what the last look at the shortcut's places found.
#ifndef QVA_RUN_CLOSING_H_
#define QVA_RUN_CLOSING_H_

#include <string>

#include "system/truth.h"

struct Closing {
  enum class Action { kRestart, kShutdown, kReminder, kNone };
  Action action = Action::kNone;
  // A restart or shutdown that the shortcut still there (or maybe there)
  // holds back: the reminder is shown in its place.
  bool held_back = false;
};

// The first of Restart, Shutdown and Manual that is set decides; a restart
// or shutdown is held back while the shortcut stays, since it would start
// this program again at the next log-on and end that session too.
inline Closing ClosingOf(Truth restart, Truth shutdown, Truth manual,
                         bool shortcut_stays) {
  using Action = Closing::Action;
  if (restart != 0) return {Action::kRestart, shortcut_stays};
  if (shutdown != 0) return {Action::kShutdown, shortcut_stays};
  if (manual != 0) return {Action::kReminder, false};
  return {Action::kNone, false};
}

// "restart", "shutdown", "reminder" or "none", as the record says them.
inline const char* ActionName(Closing::Action action) {
  switch (action) {
    case Closing::Action::kRestart:
      return "restart";
    case Closing::Action::kShutdown:
      return "shutdown";
    case Closing::Action::kReminder:
      return "reminder";
    case Closing::Action::kNone:
      break;
  }
  return "none";
}

// The record's Closing before the action is taken.
inline std::string ClosingText(const Closing& closing) {
  if (closing.held_back) {
    return "reminder: " + std::string(ActionName(closing.action)) +
           " held back, shortcut stays";
  }
  return ActionName(closing.action);
}

#endif  // QVA_RUN_CLOSING_H_
