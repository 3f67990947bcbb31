#include "run/run_record.h"

#include "platform/os.h"
#include "run/settings.h"
#include "system/registry.h"

namespace {

bool gRecording = false;

// Takes digits from the last to the first, and the do loop gives zero its one digit. The width is
// a minimum: 7 at width 2 becomes "07", while 2000 at width 2 keeps all four digits.
void AppendNumber(unsigned value, int width, std::string* text) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  while (static_cast<int>(digits.size()) < width) digits.insert(0, 1, '0');
  *text += digits;
}

const char* ShortcutText(ShortcutOutcome outcome) {
  switch (outcome) {
    case ShortcutOutcome::kDeleted:
      return "deleted from StartupFolder";
    case ShortcutOutcome::kDeletedFromShell:
      return "deleted from the shell's Startup folder";
    case ShortcutOutcome::kDeletedFromBoth:
      return "deleted from StartupFolder and the shell's Startup folder";
    case ShortcutOutcome::kStays:
      return "stays";
    case ShortcutOutcome::kMayStay:
      return "may still be there";
    case ShortcutOutcome::kShellNamesNone:
      return "may still be there: the shell names no Startup folder";
    case ShortcutOutcome::kNotThere:
      break;
  }
  return "not there";
}

// The time of day as the record writes it: YYYY-MM-DD hh:mm:ss.
std::string RecordTime() {
  // The clock is read once, so the date and time cannot come from different sides of midnight.
  const platform::LocalTime t = platform::TheOs().GetLocalTime();
  std::string text;
  AppendNumber(t.year, 4, &text);
  text += '-';
  AppendNumber(t.month, 2, &text);
  text += '-';
  AppendNumber(t.day, 2, &text);
  text += ' ';
  AppendNumber(t.hour, 2, &text);
  text += ':';
  AppendNumber(t.minute, 2, &text);
  text += ':';
  AppendNumber(t.second, 2, &text);
  return text;
}

}  // namespace

// The Report setting too: the flag of a run that has ended must not make a
// later one record.
bool Recording() { return gRecording && gSettings.Report != 0; }

void BeginRecord() {
  // Cleared before anything can return, so that both early exits leave recording off.
  gRecording = false;
  if (gSettings.Report == 0) return;
  // One that stays holds an earlier run's values, which this run's must not
  // be mixed with.
  if (DeleteKeyChecked(platform::kHkeyCurrentUser, kRecordKey) !=
      platform::kErrorSuccess) {
    return;
  }
  // Must be set before the two values below, which RecordValue would otherwise drop.
  gRecording = true;
  RecordValue(RecordName::kProgram, kProgramText);
  RecordNow(RecordName::kStarted);
}

void RecordValue(RecordName name, const std::string& text) {
  if (!Recording()) return;
  (void)SetText(platform::kHkeyCurrentUser, kRecordKey, NameOf(name), text);
}

void RecordRunning(RecordName name) {
  // RecordValue checks again, but its argument would be built first; this check spares a run
  // without a record the clock reading.
  if (!Recording()) return;
  RecordValue(name, "running since " + RecordTime());
}

void RecordNow(RecordName name) {
  if (!Recording()) return;
  RecordValue(name, RecordTime());
}

void RecordWindows() {
  if (!Recording()) return;
  platform::OsVersion version;
  if (!platform::TheOs().GetVersionEx(&version)) {
    RecordValue(RecordName::kWindows, "unknown");
    return;
  }
  RecordValue(RecordName::kWindows, std::to_string(version.major) + "." +
                             std::to_string(version.minor) + "." +
                             std::to_string(platform::BuildNumber(version)) +
                             (version.nt_family ? " NT" : " 9x"));
}

// Writes the outcome held at this moment, so the deletion has to be tried first, as LoadSettings
// does.
void RecordShortcut() {
  if (!Recording()) return;
  RecordValue(RecordName::kShortcut, ShortcutText(gSettings.Shortcut));
}
