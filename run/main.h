// modMain: the program's whole run.
#ifndef QVA_RUN_MAIN_H_
#define QVA_RUN_MAIN_H_

inline constexpr char kReminderText[] = "Remember to restart Windows";
inline constexpr char kReminderCaption[] = "Quarvel";
inline constexpr unsigned kReminderStyle = 48;  // MB_OK | MB_ICONEXCLAMATION

// Creates the window objects, reads the settings (deleting the start-up
// shortcut), runs at most one branch by the stored Windows version, then
// restarts, shuts down or reminds the user, by the first of Restart,
// Shutdown and Manual that is set; a restart or shutdown only when the
// shortcut is gone.
void Main();

#endif  // QVA_RUN_MAIN_H_
