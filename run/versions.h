// The Windows versions qva serves: what GetVersionExA names each by, the
// stored WinVer that picks its work, and the branch that work is. Both
// programs take them from here: qvstage writes the WinVer that qva.exe
// compares.
#ifndef QVA_RUN_VERSIONS_H_
#define QVA_RUN_VERSIONS_H_

#include <cstdint>

// The branch of work a stored WinVer picks.
enum class Branch { kNone, k98, kMe, k2000, kXp };

struct WindowsVersion {
  std::uint32_t major;
  std::uint32_t minor;
  bool nt_family;
  std::int64_t win_ver;  // ten-thousandths: 4.1 is 41000, compared exactly
  Branch branch;
  const char* name;         // "Windows 98"
  const char* branch_name;  // "98", as the record says it
};

inline constexpr WindowsVersion kServedWindows[] = {
    {4, 10, false, 41000, Branch::k98, "Windows 98", "98"},
    {4, 90, false, 49000, Branch::kMe, "Windows ME", "ME"},
    {5, 0, true, 50000, Branch::k2000, "Windows 2000", "2000"},
    {5, 1, true, 50100, Branch::kXp, "Windows XP", "XP"},
};

inline constexpr std::int64_t kVersion98 = kServedWindows[0].win_ver;
inline constexpr std::int64_t kVersionMe = kServedWindows[1].win_ver;
inline constexpr std::int64_t kVersion2000 = kServedWindows[2].win_ver;
inline constexpr std::int64_t kVersionXp = kServedWindows[3].win_ver;

// The Windows whose work a stored WinVer picks; null for none.
inline const WindowsVersion* VersionOf(std::int64_t win_ver) {
  for (const WindowsVersion& served : kServedWindows) {
    if (served.win_ver == win_ver) return &served;
  }
  return nullptr;
}

// The branch a stored WinVer picks: it alone picks the work, never the
// running Windows.
inline Branch BranchOf(std::int64_t win_ver) {
  const WindowsVersion* served = VersionOf(win_ver);
  return served == nullptr ? Branch::kNone : served->branch;
}

// The record's name of the branch: "98", "ME", "2000", "XP" or "none".
inline const char* BranchName(std::int64_t win_ver) {
  const WindowsVersion* served = VersionOf(win_ver);
  return served == nullptr ? "none" : served->branch_name;
}

// The served Windows that GetVersionExA's answer names; null for another.
inline const WindowsVersion* RunningVersion(std::uint32_t major,
                                            std::uint32_t minor,
                                            bool nt_family) {
  for (const WindowsVersion& served : kServedWindows) {
    if (served.major == major && served.minor == minor &&
        served.nt_family == nt_family) {
      return &served;
    }
  }
  return nullptr;
}

#endif  // QVA_RUN_VERSIONS_H_
