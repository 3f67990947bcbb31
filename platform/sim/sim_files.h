// The file system as the program's file calls see it, the writer of
// initialisation files, and the short (8.3) names of paths.
//
// Windows behaviours it enforces:
// - Paths compare without case, by character: in code page 932
//   (SetAnsiCodePage) the second byte of a double-byte character, which
//   may be the byte of a letter, is compared as it is.
// - Looking for a file finds a plain file only: hidden and system files and
//   folders are not found. Reading a file's tail reads hidden ones too, but
//   no folder.
// - A read-only file or a folder is neither deleted nor appended to;
//   appending creates a missing file, and each line ends in CR LF.
// - A file open in another program without shared deletion is not deleted,
//   though its attributes change; a file's attributes set to normal alone
//   clear read-only, hidden and system, and a folder stays a folder.
// - A path without a short form makes GetShortPathName fail, as a path that
//   does not exist does.
// - A path that names no file at all, for a character that a name cannot
//   hold (" < > | * ?, or a colon past the drive's; read by character, so
//   that the second byte of a double-byte one is none of them), holds none:
//   deleting fails and a change of attributes gives ERROR_INVALID_NAME.
// - A path on a drive that is not ready (SetDriveNotReady) can be neither
//   deleted nor changed, and a look at or a change of attributes gives
//   ERROR_NOT_READY, whether or not the file is there.
// - A look at attributes gives those set (a file with none of them,
//   FILE_ATTRIBUTE_NORMAL), for a folder too; ERROR_FILE_NOT_FOUND where
//   nothing of that name is there.
// - A shortcut is saved only into a folder that is there, and replaces a
//   plain file of its name, but not a read-only one, a folder or a file
//   open in another program. Its content here is the target and the
//   working folder, one line each.
// The initialisation-file writes are kept as [section] key=value entries of
// their file, apart from its content: what keeps the other lines of the file
// is WritePrivateProfileString's own work, which is not modelled.
#ifndef QVA_PLATFORM_SIM_SIM_FILES_H_
#define QVA_PLATFORM_SIM_SIM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_names.h"

namespace sim {

struct SimFile {
  std::string content;
  bool hidden = false;
  bool system = false;
  // DeleteFileA refuses it until SetFileAttributesA has cleared it.
  bool read_only = false;
  bool directory = false;
  // Open in another program that does not share deletion: DeleteFileA
  // refuses it, SetFileAttributesA does not.
  bool locked = false;
};

class SimFiles {
 public:
  // --- Set-up and inspection.
  // The ANSI code page paths are read in: 1252 or 932.
  void SetAnsiCodePage(unsigned code_page) { code_page_ = code_page; }
  void PutFile(const std::string& path, SimFile file);
  std::optional<SimFile> FileAt(const std::string& path) const;
  // The [section] key=value writes that reached an initialisation file.
  std::optional<std::string> ProfileValue(const std::string& file,
                                          const std::string& section,
                                          const std::string& key) const;
  // The short (8.3) path that GetShortPathName gives for `long_path`; a path
  // without one makes it fail, as for a path that does not exist.
  void SetShortPath(const std::string& long_path,
                    const std::string& short_path);
  // `drive` ("A:") holds no medium, or a network drive is out of reach.
  void SetDriveNotReady(const std::string& drive);

  // What a power cut leaves of the files: by lower-case path; and of the
  // initialisation-file writes: by "file|section|key", lower-case.
  const std::map<std::string, SimFile>& files() const { return files_; }
  const std::map<std::string, std::string>& profile() const {
    return profile_;
  }
  // Counts the seam calls that changed either.
  std::size_t changes() const { return changes_; }

  // --- The seam's file members.
  // The error a path gives before its file is looked at: ERROR_INVALID_NAME,
  // ERROR_NOT_READY, or ERROR_SUCCESS for a path that can be looked at.
  long PathError(const std::string& path) const;
  bool DeleteFile(const std::string& path);
  long SetFileAttributes(const std::string& path, std::uint32_t attributes);
  long GetFileAttributes(const std::string& path,
                         std::uint32_t* attributes) const;
  bool FileExists(const std::string& path) const;
  bool ReadFileTail(const std::string& path, std::size_t count,
                    std::string* tail) const;
  bool AppendLines(const std::string& path,
                   const std::vector<std::string>& lines);
  bool WritePrivateProfileString(const std::string& section,
                                 const std::string& key,
                                 const std::string& value,
                                 const std::string& file);
  // The writes already stand: there is no cache to write through.
  bool FlushPrivateProfile(const std::string& file) const;
  bool GetShortPathName(const std::string& long_path,
                        std::string* short_path) const;
  bool CreateShortcut(const std::string& link, const std::string& target,
                      const std::string& working_folder);

 private:
  // A path as the maps hold it: lower-cased by character.
  std::string Key(const std::string& path) const {
    return code_page_ == 932 ? LowerIn932(path) : Lower(path);
  }

  unsigned code_page_ = 1252;
  std::map<std::string, SimFile> files_;        // by lower-case path
  std::map<std::string, std::string> profile_;  // "file|section|key" lower
  std::map<std::string, std::string> short_paths_;  // by lower-case long path
  std::vector<std::string> drives_not_ready_;       // lower-case, "a:"
  std::size_t changes_ = 0;
};

}  // namespace sim

#endif  // QVA_PLATFORM_SIM_SIM_FILES_H_
