// The length limits Windows puts on what its file and launch functions take:
// a path of MAX_PATH characters or more, and a command line of 32,767 or
// more (its NUL would be the 32,768th), make the call fail. The program
// should never ask for either; each such call is noted here, for the tests
// to see that none was made.
//
// Windows behaviours it enforces:
// - Windows 2000 and XP measure an ANSI path or command line in the UTF-16
//   characters it becomes: in code page 932 (SetAnsiCodePage) a double-byte
//   character is one. Windows 98 and ME (a version of that family) measure
//   it in bytes.
#ifndef QVA_PLATFORM_SIM_SIM_PATH_LIMITS_H_
#define QVA_PLATFORM_SIM_SIM_PATH_LIMITS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/sim/sim_names.h"

namespace sim {

class PathLimits {
 public:
  // --- Set-up.
  void SetAnsiCodePage(unsigned code_page) { code_page_ = code_page; }
  void SetNtFamily(bool nt_family) { nt_family_ = nt_family; }

  // The length as Windows measures it.
  std::size_t Length(const std::string& path) const {
    if (!nt_family_ || code_page_ != 932) return path.size();
    std::size_t characters = 0;
    for (std::size_t i = 0; i < path.size(); ++i, ++characters) {
      if (LeadsIn932(static_cast<unsigned char>(path[i])) &&
          i + 1 < path.size()) {
        ++i;
      }
    }
    return characters;
  }

  // True, and noted as "member: length", when `path` is longer than `limit`:
  // Windows refuses the call.
  bool Refuses(const std::string& member, const std::string& path,
               std::size_t limit = platform::kMaxPath - 1) {
    const std::size_t length = Length(path);
    if (length <= limit) return false;
    overlong_.push_back(member + ": " + std::to_string(length));
    return true;
  }
  const std::vector<std::string>& overlong() const { return overlong_; }

 private:
  unsigned code_page_ = 1252;
  bool nt_family_ = true;
  std::vector<std::string> overlong_;
};

}  // namespace sim

#endif  // QVA_PLATFORM_SIM_SIM_PATH_LIMITS_H_
