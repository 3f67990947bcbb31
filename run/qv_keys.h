// The keys of application qv in the per-user settings store (below
// HKEY_CURRENT_USER), as the main application lays them out and both
// programs and their tests name them.
#ifndef QVA_RUN_QV_KEYS_H_
#define QVA_RUN_QV_KEYS_H_

// The store's root and the application's key below it; a section is a key
// of its own below that.
inline constexpr char kSettingsRoot[] = "Software\\VB and VBA Program Settings";
inline constexpr char kAppName[] = "qv";

// The job's settings (section Settings).
inline constexpr char kSettingsKey[] =
    "Software\\VB and VBA Program Settings\\qv\\Settings";
// The saved copy of the paging-file list (section XP).
inline constexpr char kSavedPagingKey[] =
    "Software\\VB and VBA Program Settings\\qv\\XP";
// The record of the last run (section LastRun).
inline constexpr char kRecordKey[] =
    "Software\\VB and VBA Program Settings\\qv\\LastRun";

#endif  // QVA_RUN_QV_KEYS_H_
