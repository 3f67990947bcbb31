// clsExitWindows: ends the Windows session, forced, after enabling the
// shutdown privilege in the process's own token.
#ifndef QVA_SYSTEM_EXIT_WINDOWS_H_
#define QVA_SYSTEM_EXIT_WINDOWS_H_

#include <cstdint>

inline constexpr std::int32_t kEwxShutdown = 1;
inline constexpr std::int32_t kEwxReboot = 2;
inline constexpr std::int32_t kEwxForce = 4;

class clsExitWindows {
 public:
  // Asks Windows to end with `l_Command` | EWX_FORCE and returns at once:
  // 0 when Windows took the request, or else the error it gave (-1 for
  // none). Without the privilege Windows simply stays up.
  long ExitWindows(std::int32_t l_Command) const;

 private:
  // Fails harmlessly on Windows 98/ME, which have no access tokens.
  void EnableShutdownPrivilege() const;
};

#endif  // QVA_SYSTEM_EXIT_WINDOWS_H_
