// The length limits Windows puts on what its file and launch functions take:
// a path of MAX_PATH characters or more, and a command line of 32,767 or
// more (its NUL would be the 32,768th), make the call fail. The program
// should never ask for either; each such call is noted here, for the tests
// to see that none was made.
#ifndef QVA_PLATFORM_SIM_SIM_PATH_LIMITS_H_
#define QVA_PLATFORM_SIM_SIM_PATH_LIMITS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/os.h"

namespace sim {

class PathLimits {
 public:
  // True, and noted as "member: length", when `path` is longer than `limit`:
  // Windows refuses the call.
  bool Refuses(const std::string& member, const std::string& path,
               std::size_t limit = platform::kMaxPath - 1) {
    if (path.size() <= limit) return false;
    overlong_.push_back(member + ": " + std::to_string(path.size()));
    return true;
  }
  const std::vector<std::string>& overlong() const { return overlong_; }

 private:
  std::vector<std::string> overlong_;
};

}  // namespace sim

#endif  // QVA_PLATFORM_SIM_SIM_PATH_LIMITS_H_
