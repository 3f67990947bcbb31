#include "platform/sim/sim_files.h"

#include <algorithm>
#include <utility>

#include "platform/os.h"
#include "platform/sim/sim_names.h"

namespace sim {

namespace {

using platform::kFileAttributeDirectory;
using platform::kFileAttributeReadOnly;
constexpr std::uint32_t kFileAttributeHidden = 0x2;
constexpr std::uint32_t kFileAttributeSystem = 0x4;

}  // namespace

// --- Set-up and inspection ------------------------------------------------

void SimFiles::PutFile(const std::string& path, SimFile file) {
  files_[Key(path)] = std::move(file);
}

// Returns a copy, so later calls on the simulation do not show in it.
std::optional<SimFile> SimFiles::FileAt(const std::string& path) const {
  const auto it = files_.find(Key(path));
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> SimFiles::ProfileValue(
    const std::string& file, const std::string& section,
    const std::string& key) const {
  // The lookup name must be built exactly as WritePrivateProfileString builds it, or a stored
  // value is not found; lower-casing makes all three parts case-insensitive.
  const auto it = profile_.find(Lower(file + "|" + section + "|" + key));
  if (it == profile_.end()) return std::nullopt;
  return it->second;
}

void SimFiles::SetShortPath(const std::string& long_path,
                            const std::string& short_path) {
  short_paths_[Key(long_path)] = short_path;
}

void SimFiles::SetDriveNotReady(const std::string& drive) {
  drives_not_ready_.push_back(Lower(drive));
}

// --- The seam -------------------------------------------------------------

long SimFiles::PathError(const std::string& path) const {
  constexpr long kErrorNotReady = 21;
  constexpr long kErrorInvalidName = 123;
  // A drive's colon is the second character; any other makes the name one
  // that no file can have. Read by character: in 932 the second byte of a
  // double-byte character (ポ is 83 7C) may be that of a |.
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (code_page_ == 932 && LeadsIn932(static_cast<unsigned char>(path[i])) &&
        i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (std::string("\"<>|*?").find(path[i]) != std::string::npos ||
        (path[i] == ':' && i >= 2)) {
      return kErrorInvalidName;
    }
  }
  for (const std::string& drive : drives_not_ready_) {
    if (Lower(path).rfind(drive, 0) == 0) return kErrorNotReady;
  }
  return platform::kErrorSuccess;
}

bool SimFiles::CreateShortcut(const std::string& link,
                              const std::string& target,
                              const std::string& working_folder) {
  // The parent must already be present as a folder entry: for "C:\Start\a.lnk" that is "C:\Start",
  // without the final backslash. A link with no backslash has no parent to check and is refused.
  const std::size_t slash = link.find_last_of('\\');
  if (slash == std::string::npos) return false;
  const auto folder = files_.find(Key(link.substr(0, slash)));
  if (folder == files_.end() || !folder->second.directory) return false;
  const auto it = files_.find(Key(link));
  if (it != files_.end() &&
      (it->second.directory || it->second.read_only || it->second.locked)) {
    return false;
  }
  // Replaces the whole entry, so a hidden file that stood here does not pass its attribute on to
  // the link.
  files_[Key(link)] = SimFile{target + "\n" + working_folder};
  ++changes_;
  return true;
}

bool SimFiles::DeleteFile(const std::string& path) {
  if (PathError(path) != platform::kErrorSuccess) return false;
  const auto it = files_.find(Key(path));
  // Hidden and system files can be deleted, but a read-only one needs SetFileAttributes to clear
  // that flag first.
  if (it == files_.end() || it->second.directory || it->second.read_only ||
      it->second.locked) {
    return false;
  }
  files_.erase(it);
  ++changes_;
  return true;
}

long SimFiles::SetFileAttributes(const std::string& path,
                                 std::uint32_t attributes) {
  if (const long error = PathError(path); error != platform::kErrorSuccess) {
    return error;
  }
  const auto it = files_.find(Key(path));
  if (it == files_.end()) return platform::kErrorFileNotFound;
  // Each flag is set or cleared from the mask, none is kept: 0x80 clears all three, and 0x3 sets
  // read-only and hidden but clears system.
  it->second.read_only = (attributes & kFileAttributeReadOnly) != 0;
  it->second.hidden = (attributes & kFileAttributeHidden) != 0;
  it->second.system = (attributes & kFileAttributeSystem) != 0;
  ++changes_;
  return platform::kErrorSuccess;
}

long SimFiles::GetFileAttributes(const std::string& path,
                                 std::uint32_t* attributes) const {
  if (const long error = PathError(path); error != platform::kErrorSuccess) {
    return error;
  }
  const auto it = files_.find(Key(path));
  if (it == files_.end()) return platform::kErrorFileNotFound;
  const SimFile& file = it->second;
  std::uint32_t found = (file.read_only ? kFileAttributeReadOnly : 0) |
                        (file.hidden ? kFileAttributeHidden : 0) |
                        (file.system ? kFileAttributeSystem : 0) |
                        (file.directory ? kFileAttributeDirectory : 0);
  *attributes = found == 0 ? platform::kFileAttributeNormal : found;
  return platform::kErrorSuccess;
}

bool SimFiles::FileExists(const std::string& path) const {
  const auto it = files_.find(Key(path));
  return it != files_.end() && !it->second.hidden && !it->second.system &&
         !it->second.directory;
}

bool SimFiles::ReadFileTail(const std::string& path, std::size_t count,
                            std::string* tail) const {
  const auto it = files_.find(Key(path));
  if (it == files_.end() || it->second.directory) return false;
  // The min below keeps the subtraction from wrapping: of 10 bytes, a count of 4 starts at 6 and a
  // count of 20 at 0.
  const std::string& content = it->second.content;
  *tail = content.substr(content.size() - std::min(count, content.size()));
  return true;
}

bool SimFiles::AppendLines(const std::string& path,
                           const std::vector<std::string>& lines) {
  // The subscript adds an entry when the path has none, which is how an absent file gets created,
  // even with no lines to write.
  SimFile& file = files_[Key(path)];
  if (file.directory || file.read_only) return false;
  for (const std::string& line : lines) file.content += line + "\r\n";
  ++changes_;
  return true;
}

bool SimFiles::WritePrivateProfileString(const std::string& section,
                                         const std::string& key,
                                         const std::string& value,
                                         const std::string& file) {
  profile_[Lower(file + "|" + section + "|" + key)] = value;
  ++changes_;
  return true;
}

bool SimFiles::FlushPrivateProfile(const std::string& /*file*/) const {
  // Nothing is cached: ProfileValue sees a written value at once, so there is nothing to flush.
  return true;
}

bool SimFiles::GetShortPathName(const std::string& long_path,
                                std::string* short_path) const {
  // Only paths given to SetShortPath have a short form; a file's presence in files_ does not
  // matter.
  const auto it = short_paths_.find(Key(long_path));
  if (it == short_paths_.end()) return false;
  *short_path = it->second;
  return true;
}

}  // namespace sim
