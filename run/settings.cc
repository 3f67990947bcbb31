#include "run/settings.h"

#include "platform/os.h"
#include "system/registry.h"

using platform::TheOs;

Settings gSettings;

std::string GetSetting(const std::string& section, const std::string& key,
                       const std::string& default_text) {
  const std::string path =
      std::string(kSettingsRoot) + "\\" + kAppName + "\\" + section;
  const RegValue stored = GetValue(platform::kHkeyCurrentUser, path, key);
  // The main application writes strings only; a number or raw bytes were
  // not written by it and count as absent.
  if (!stored.is_text()) return default_text;
  const std::string& text = stored.text();
  return text.substr(0, text.find('\0'));
}

namespace {

const char kSection[] = "Settings";

void ReadTruth(const char* key, Truth default_value, Truth* field) {
  const std::string text =
      GetSetting(kSection, key, default_value != 0 ? "True" : "False");
  Truth value = kFalse;
  if (TheOs().TextToBool(text, &value)) *field = value;
}

}  // namespace

void LoadSettings() {
  std::int64_t version = 0;
  if (TheOs().TextToDecimal(GetSetting(kSection, "WinVer", ""), &version)) {
    gSettings.WinVer = version;
  }
  gSettings.WinDir = GetSetting(kSection, "WinDir", "");
  gSettings.BootDrive = GetSetting(kSection, "BootDrive", "");
  gSettings.StartupFolder = GetSetting(kSection, "StartupFolder", "");
  // Deleted now so that the next log-on does not start the program again;
  // an absent shortcut is no reason to stop.
  DeleteStartupShortcut();
  ReadTruth("ScanDisk", kFalse, &gSettings.ScanDisk);
  ReadTruth("PageFile", kFalse, &gSettings.PageFile);
  ReadTruth("Restart", kTrue, &gSettings.Restart);
  ReadTruth("Shutdown", kFalse, &gSettings.Shutdown);
  ReadTruth("Manual", kFalse, &gSettings.Manual);
}

void DeleteStartupShortcut() {
  const std::string shortcut = gSettings.StartupFolder + kShortcutName;
  // A path the file functions cannot take can be neither deleted nor looked
  // for; the shortcut may well be there.
  if (!platform::PathFits(shortcut)) {
    gSettings.ShortcutStays = true;
    return;
  }
  platform::Os& os = TheOs();
  if (os.DeleteFile(shortcut)) {
    gSettings.ShortcutStays = false;
    return;
  }
  // Windows refuses to delete a read-only file; without the attribute it
  // goes. A shortcut that was never there fails here, and only Windows
  // saying so counts as not there: a locked or guarded one stays.
  const long cleared =
      os.SetFileAttributes(shortcut, platform::kFileAttributeNormal);
  if (cleared == platform::kErrorSuccess && os.DeleteFile(shortcut)) {
    gSettings.ShortcutStays = false;
    return;
  }
  gSettings.ShortcutStays = cleared != platform::kErrorFileNotFound &&
                            cleared != platform::kErrorPathNotFound;
}
