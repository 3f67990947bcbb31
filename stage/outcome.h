// What one run of qvstage says, and the exit code that goes with it.
#ifndef QVA_STAGE_OUTCOME_H_
#define QVA_STAGE_OUTCOME_H_

#include <string>
#include <utility>
#include <vector>

#include "stage/stage.h"

struct Outcome {
  int code = kStageDone;
  std::string text;  // lines ending in CR LF
  // A refusal that left the machine as it found it: every usage error and
  // unfit machine, and a refusal by Windows that came before any change.
  bool changed_nothing = false;
};

// A refusal; by Windows (kStageRefused), one that may have changed
// something, and says what is left.
inline Outcome Fail(int code, std::string text) {
  return {code, std::move(text),
          code == kStageUsage || code == kStageUnfit};
}

// A refusal by Windows that came before anything was changed.
inline Outcome FailUnchanged(int code, std::string text) {
  return {code, std::move(text), true};
}

// "a, b and c".
inline std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

#endif  // QVA_STAGE_OUTCOME_H_
