#include "platform/sim/sim_os.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

constexpr long kErrorInvalidHandle = 6;
constexpr long kErrorFilenameExcedRange = 206;
constexpr std::uint32_t kFileAttributeReadOnly = 0x1;
constexpr std::uint32_t kFileAttributeHidden = 0x2;
constexpr std::uint32_t kFileAttributeSystem = 0x4;
constexpr std::uint32_t kKeyQueryValue = 0x1;
constexpr std::uint32_t kKeySetValue = 0x2;
constexpr std::uint32_t kGenericRead = 0x80000000u;
constexpr std::uint32_t kGenericAll = 0x10000000u;
// All a key that refuses writes grants: KEY_READ (KEY_EXECUTE is the same
// bits), GENERIC_READ and the two WOW64 view flags. Asking for more is
// refused as a whole.
constexpr std::uint32_t kReadOnlyRights = 0x20019 | kGenericRead | 0x300;
constexpr Handle kPseudoProcess = static_cast<Handle>(-1);
constexpr std::uint32_t kTokenAdjustPrivileges = 0x20;
constexpr std::uint32_t kTokenQuery = 0x8;
constexpr std::uint32_t kSePrivilegeEnabled = 2;

std::string Hex(std::uint64_t value) {
  // By hand rather than by snprintf: a day of polling logs a million calls.
  char text[20];
  char* p = text + sizeof text;
  do {
    *--p = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  *--p = 'x';
  *--p = '0';
  return std::string(p, static_cast<std::size_t>(text + sizeof text - p));
}

// Visible quoting for logged text, so that "" and embedded NULs show.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\0') {
      out += "\\0";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string Call::ToString() const {
  std::string text = name + "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ", ";
    text += args[i];
  }
  return text + ")";
}

SimOs::SimOs()
    : largest_buffer_(std::min(std::string().max_size(),
                               std::vector<unsigned char>().max_size())) {}
SimOs::~SimOs() = default;

// --- Bookkeeping ----------------------------------------------------------

void SimOs::Record(const std::string& name,
                   std::initializer_list<std::string> args) {
  if (Counted(name)) Keep(Call{name, std::vector<std::string>(args), now_ms_});
}

void SimOs::Record(const std::string& name, std::vector<std::string> args) {
  if (Counted(name)) Keep(Call{name, std::move(args), now_ms_});
}

bool SimOs::Counted(const std::string& name) {
  ++calls_made_;
  failing_now_ = calls_made_ == fail_at_;
  if (calls_made_ > call_limit_) {
    std::fprintf(stderr,
                 "sim: more than %zu calls, the program loops without "
                 "progress; the last: %s (failed call: %zu)\n",
                 call_limit_, name.c_str(), fail_at_);
    std::abort();
  }
  return calls_.size() < log_limit_ || observed_.count(name) != 0;
}

void SimOs::Keep(Call call) {
  if (observer_ && observed_.count(call.name) != 0) observer_(call);
  if (calls_.size() < log_limit_) calls_.push_back(std::move(call));
}

void SimOs::Changed() {
  if (keep_snapshots_) snapshots_.push_back(State());
}

SimOs::PersistentState SimOs::State() const {
  PersistentState state;
  state.after_call = calls_made_;
  for (const auto& [path, key] : keys_) {
    auto& values = state.keys[path];
    for (const auto& [name, value] : key.values) {
      values[name] = {value.type, value.bytes};
    }
  }
  state.files = files_;
  state.profile = profile_;
  return state;
}

void SimOs::FailCallAt(std::size_t index, long registry_code) {
  fail_at_ = index;
  fail_at_code_ = registry_code;
}

bool SimOs::CanFail(const std::string& name) {
  return name != "GetDesktopWindow" && name != "GetCurrentProcess" &&
         name != "ProcessPendingMessages" && name != "Sleep";
}

bool SimOs::Overlong(const std::string& member, const std::string& path,
                     std::size_t limit) {
  if (path.size() <= limit) return false;
  overlong_paths_.push_back(member + ": " + std::to_string(path.size()));
  return true;
}

std::optional<long> SimOs::Injected(const std::string& name) {
  const int occurrence = ++call_counts_[name];
  if (failing_now_) {
    failing_now_ = false;
    return fail_at_code_;
  }
  const auto it = failures_.find(name);
  if (it == failures_.end()) return std::nullopt;
  if (const auto all = it->second.find(0); all != it->second.end()) {
    return all->second;
  }
  if (const auto one = it->second.find(occurrence); one != it->second.end()) {
    return one->second;
  }
  return std::nullopt;
}

void SimOs::FailCall(const std::string& name, long code, int occurrence) {
  failures_[name][occurrence] = code;
}

std::vector<std::string> SimOs::Log(const std::set<std::string>& names) const {
  std::vector<std::string> out;
  for (const Call& call : calls_) {
    if (names.empty() || names.count(call.name) != 0) {
      out.push_back(call.ToString());
    }
  }
  return out;
}

std::size_t SimOs::CountCalls(const std::string& name) const {
  return static_cast<std::size_t>(
      std::count_if(calls_.begin(), calls_.end(),
                    [&](const Call& call) { return call.name == name; }));
}

std::string SimOs::Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string SimOs::RootName(HKey root) {
  if (root == platform::kHkeyCurrentUser) return "HKCU";
  if (root == platform::kHkeyLocalMachine) return "HKLM";
  return Hex(root);
}

std::string SimOs::FullPath(HKey root, const std::string& sub_key) const {
  std::string base;
  if (const auto open = open_keys_.find(root); open != open_keys_.end()) {
    base = open->second.path;
  } else {
    base = Lower(RootName(root));
  }
  if (sub_key.empty()) return base;
  return base + "\\" + Lower(sub_key);
}

bool SimOs::WriteDenied(const std::string& full_path) const {
  for (const std::string& denied : write_denied_) {
    if (full_path == denied || full_path.rfind(denied + "\\", 0) == 0) {
      return true;
    }
  }
  return false;
}

// --- Registry set-up ------------------------------------------------------

void SimOs::CreateKey(HKey root, const std::string& path) {
  std::string full = Lower(RootName(root));
  keys_[full];
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    full += "\\" + Lower(path.substr(start, end - start));
    keys_[full];
    start = end + 1;
  }
}

void SimOs::PutValue(HKey root, const std::string& path,
                     const std::string& name, std::uint32_t type,
                     const std::string& bytes) {
  CreateKey(root, path);
  Value& value = keys_[FullPath(root, path)].values[Lower(name)];
  value.name = name;
  value.type = type;
  value.bytes = bytes;
}

void SimOs::PutString(HKey root, const std::string& path,
                      const std::string& name, const std::string& text) {
  PutValue(root, path, name, platform::kRegSz, text + std::string(1, '\0'));
}

void SimOs::ReportSize(HKey root, const std::string& path,
                       const std::string& name, std::uint32_t size) {
  keys_[FullPath(root, path)].values[Lower(name)].reported_size = size;
}

void SimOs::DenyWrite(HKey root, const std::string& path) {
  write_denied_.insert(FullPath(root, path));
}

bool SimOs::HasKey(HKey root, const std::string& path) const {
  return keys_.count(FullPath(root, path)) != 0;
}

std::optional<SimOs::StoredValue> SimOs::ValueOf(
    HKey root, const std::string& path, const std::string& name) const {
  const auto key = keys_.find(FullPath(root, path));
  if (key == keys_.end()) return std::nullopt;
  const auto value = key->second.values.find(Lower(name));
  if (value == key->second.values.end()) return std::nullopt;
  return StoredValue{value->second.type, value->second.bytes};
}

std::size_t SimOs::ValueCount(HKey root, const std::string& path) const {
  const auto key = keys_.find(FullPath(root, path));
  return key == keys_.end() ? 0 : key->second.values.size();
}

// --- Registry seam --------------------------------------------------------

long SimOs::RegOpenKeyEx(HKey root, const std::string& sub_key,
                         std::uint32_t options, std::uint32_t access,
                         HKey* key) {
  Record("RegOpenKeyExA", {RootName(root), Quote(sub_key),
                           std::to_string(options), Hex(access)});
  if (const auto failure = Injected("RegOpenKeyExA")) return *failure;
  const std::string full = FullPath(root, sub_key);
  if (keys_.count(full) == 0) return platform::kErrorFileNotFound;
  if ((access & ~kReadOnlyRights) != 0 && WriteDenied(full)) {
    return platform::kErrorAccessDenied;
  }
  const HKey handle = next_key_++;
  open_keys_[handle] = OpenKey{full, access};
  *key = handle;
  return platform::kErrorSuccess;
}

long SimOs::RegQueryValueEx(HKey key, const std::string& name,
                            std::uint32_t* type, void* data,
                            std::uint32_t* size) {
  Record("RegQueryValueExA",
         {Hex(key), Quote(name), data == nullptr ? "NULL" : "buffer",
          std::to_string(*size)});
  if (const auto failure = Injected("RegQueryValueExA")) return *failure;
  const auto open = open_keys_.find(key);
  if (open == open_keys_.end()) return kErrorInvalidHandle;
  // A key opened without the right to query its values.
  if ((open->second.access & (kKeyQueryValue | kGenericRead | kGenericAll)) ==
      0) {
    return platform::kErrorAccessDenied;
  }
  const auto stored = keys_.find(open->second.path);
  if (stored == keys_.end()) return kErrorInvalidHandle;
  const auto value = stored->second.values.find(Lower(name));
  if (value == stored->second.values.end() || value->second.name.empty()) {
    return platform::kErrorFileNotFound;
  }
  const Value& v = value->second;
  const auto actual = static_cast<std::uint32_t>(v.bytes.size());
  if (data == nullptr) {
    *type = v.type;
    *size = v.reported_size.value_or(actual);
    return platform::kErrorSuccess;
  }
  if (actual > *size) {
    *type = v.type;
    *size = actual;
    return platform::kErrorMoreData;
  }
  std::memcpy(data, v.bytes.data(), actual);
  *type = v.type;
  *size = actual;
  return platform::kErrorSuccess;
}

long SimOs::RegCreateKeyEx(HKey root, const std::string& sub_key,
                           std::uint32_t options, std::uint32_t access,
                           HKey* key, std::uint32_t* disposition) {
  Record("RegCreateKeyExA", {RootName(root), Quote(sub_key),
                             std::to_string(options), Hex(access)});
  if (const auto failure = Injected("RegCreateKeyExA")) return *failure;
  const std::string full = FullPath(root, sub_key);
  if (WriteDenied(full)) return platform::kErrorAccessDenied;
  const bool existed = keys_.count(full) != 0;
  // Every missing key on the path comes into being.
  std::size_t pos = full.find('\\');
  while (pos != std::string::npos) {
    keys_[full.substr(0, pos)];
    pos = full.find('\\', pos + 1);
  }
  keys_[full];
  if (!existed) Changed();
  const HKey handle = next_key_++;
  open_keys_[handle] = OpenKey{full, access};
  *key = handle;
  *disposition = existed ? 2 : 1;
  return platform::kErrorSuccess;
}

long SimOs::RegSetValueEx(HKey key, const std::string& name,
                          std::uint32_t type, const void* data,
                          std::uint32_t size) {
  const std::string bytes(static_cast<const char*>(data), size);
  Record("RegSetValueExA",
         {Hex(key), Quote(name), std::to_string(type), Quote(bytes),
          std::to_string(size)});
  if (const auto failure = Injected("RegSetValueExA")) return *failure;
  const auto open = open_keys_.find(key);
  if (open == open_keys_.end()) return kErrorInvalidHandle;
  if ((open->second.access & kKeySetValue) == 0 ||
      WriteDenied(open->second.path)) {
    return platform::kErrorAccessDenied;
  }
  Value& value = keys_[open->second.path].values[Lower(name)];
  value.name = name;
  value.type = type;
  value.bytes = bytes;
  value.reported_size.reset();
  Changed();
  return platform::kErrorSuccess;
}

long SimOs::RegDeleteKey(HKey root, const std::string& sub_key) {
  Record("RegDeleteKeyA", {RootName(root), Quote(sub_key)});
  if (const auto failure = Injected("RegDeleteKeyA")) return *failure;
  const std::string full = FullPath(root, sub_key);
  if (keys_.count(full) == 0) return platform::kErrorFileNotFound;
  if (WriteDenied(full)) return platform::kErrorAccessDenied;
  // As on Windows NT: a key that still has subkeys is not deleted.
  const auto next = keys_.upper_bound(full);
  if (next != keys_.end() && next->first.rfind(full + "\\", 0) == 0) {
    return platform::kErrorAccessDenied;
  }
  keys_.erase(full);
  Changed();
  return platform::kErrorSuccess;
}

long SimOs::RegCloseKey(HKey key) {
  Record("RegCloseKey", {Hex(key)});
  if (const auto failure = Injected("RegCloseKey")) return *failure;
  if (open_keys_.erase(key) == 0) return kErrorInvalidHandle;
  return platform::kErrorSuccess;
}

// --- Conversions ----------------------------------------------------------

namespace {

struct ParsedNumber {
  bool negative = false;
  std::string integer_digits;
  std::string fraction_digits;
};

// Blanks, an optional sign, digits, and optionally the locale's decimal
// separator with more digits; at least one digit in all.
bool ParseNumber(const std::string& text, char separator, ParsedNumber* out) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    out->negative = text[i] == '-';
    ++i;
  }
  while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
    out->integer_digits += text[i++];
  }
  if (i < n && text[i] == separator) {
    ++i;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
      out->fraction_digits += text[i++];
    }
  }
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i == n && !(out->integer_digits.empty() && out->fraction_digits.empty());
}

}  // namespace

bool SimOs::TextToDecimal(const std::string& text,
                          std::int64_t* ten_thousandths) {
  Record("TextToDecimal", {Quote(text)});
  if (Injected("TextToDecimal")) return false;
  ParsedNumber number;
  if (!ParseNumber(text, decimal_separator_, &number)) return false;
  // The currency type's range: about 9.2e14 with four decimal places.
  const __int128 limit = static_cast<__int128>(INT64_MAX);
  __int128 value = 0;
  for (const char c : number.integer_digits) {
    value = value * 10 + (c - '0');
    if (value * 10000 > limit) return false;
  }
  std::string fraction = number.fraction_digits;
  fraction.resize(std::max<std::size_t>(fraction.size(), 5), '0');
  for (int d = 0; d < 4; ++d) value = value * 10 + (fraction[d] - '0');
  // Round half to even on what lies beyond the fourth place.
  const std::string rest = fraction.substr(4);
  const bool above_half =
      rest[0] > '5' ||
      (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
  const bool exactly_half =
      rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string::npos;
  if (above_half || (exactly_half && value % 2 != 0)) ++value;
  if (value > limit) return false;
  *ten_thousandths = static_cast<std::int64_t>(number.negative ? -value : value);
  return true;
}

bool SimOs::TextToBool(const std::string& text, std::int16_t* value) {
  Record("TextToBool", {Quote(text)});
  if (Injected("TextToBool")) return false;
  std::string trimmed = text;
  trimmed.erase(0, trimmed.find_first_not_of(' '));
  trimmed.erase(trimmed.find_last_not_of(' ') + 1);
  const std::string word = Lower(trimmed);
  if (word == "true") {
    *value = -1;
    return true;
  }
  if (word == "false") {
    *value = 0;
    return true;
  }
  ParsedNumber number;
  if (!ParseNumber(text, decimal_separator_, &number)) return false;
  const bool zero =
      (number.integer_digits + number.fraction_digits).find_first_not_of('0') ==
      std::string::npos;
  *value = zero ? 0 : -1;
  return true;
}

// --- Memory and files -----------------------------------------------------

std::size_t SimOs::LargestBuffer() { return largest_buffer_; }

void SimOs::PutFile(const std::string& path, SimFile file) {
  files_[Lower(path)] = std::move(file);
}

std::optional<SimFile> SimOs::FileAt(const std::string& path) const {
  const auto it = files_.find(Lower(path));
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> SimOs::ProfileValue(const std::string& file,
                                               const std::string& section,
                                               const std::string& key) const {
  const auto it = profile_.find(Lower(file + "|" + section + "|" + key));
  if (it == profile_.end()) return std::nullopt;
  return it->second;
}

bool SimOs::DeleteFile(const std::string& path) {
  Record("DeleteFileA", {Quote(path)});
  if (Overlong("DeleteFileA", path)) return false;
  if (Injected("DeleteFileA")) return false;
  const auto it = files_.find(Lower(path));
  if (it == files_.end() || it->second.directory || it->second.read_only ||
      it->second.locked) {
    return false;
  }
  files_.erase(it);
  Changed();
  return true;
}

long SimOs::SetFileAttributes(const std::string& path,
                              std::uint32_t attributes) {
  Record("SetFileAttributesA", {Quote(path), Hex(attributes)});
  if (Overlong("SetFileAttributesA", path)) return kErrorFilenameExcedRange;
  if (const auto failure = Injected("SetFileAttributesA")) return *failure;
  const auto it = files_.find(Lower(path));
  if (it == files_.end()) return platform::kErrorFileNotFound;
  // FILE_ATTRIBUTE_NORMAL alone clears them all; a folder stays a folder.
  it->second.read_only = (attributes & kFileAttributeReadOnly) != 0;
  it->second.hidden = (attributes & kFileAttributeHidden) != 0;
  it->second.system = (attributes & kFileAttributeSystem) != 0;
  Changed();
  return platform::kErrorSuccess;
}

bool SimOs::FileExists(const std::string& path) {
  Record("FileExists", {Quote(path)});
  if (Overlong("FileExists", path)) return false;
  if (Injected("FileExists")) return false;
  const auto it = files_.find(Lower(path));
  return it != files_.end() && !it->second.hidden && !it->second.system &&
         !it->second.directory;
}

bool SimOs::ReadFileTail(const std::string& path, std::size_t count,
                         std::string* tail) {
  Record("ReadFileTail", {Quote(path), std::to_string(count)});
  if (Overlong("ReadFileTail", path)) return false;
  if (Injected("ReadFileTail")) return false;
  const auto it = files_.find(Lower(path));
  if (it == files_.end() || it->second.directory) return false;
  const std::string& content = it->second.content;
  *tail = content.substr(content.size() - std::min(count, content.size()));
  return true;
}

bool SimOs::AppendLines(const std::string& path,
                        const std::vector<std::string>& lines) {
  std::vector<std::string> args = {Quote(path)};
  for (const std::string& line : lines) args.push_back(Quote(line));
  Record("AppendLines", std::move(args));
  if (Overlong("AppendLines", path)) return false;
  if (Injected("AppendLines")) return false;
  SimFile& file = files_[Lower(path)];
  if (file.directory || file.read_only) return false;
  for (const std::string& line : lines) file.content += line + "\r\n";
  Changed();
  return true;
}

bool SimOs::WritePrivateProfileString(const std::string& section,
                                      const std::string& key,
                                      const std::string& value,
                                      const std::string& file) {
  Record("WritePrivateProfileStringA",
         {Quote(section), Quote(key), Quote(value), Quote(file)});
  if (Overlong("WritePrivateProfileStringA", file)) return false;
  if (Injected("WritePrivateProfileStringA")) return false;
  profile_[Lower(file + "|" + section + "|" + key)] = value;
  Changed();
  return true;
}

bool SimOs::FlushPrivateProfile(const std::string& file) {
  Record("WritePrivateProfileStringA", {"NULL", "NULL", "NULL", Quote(file)});
  if (Overlong("FlushPrivateProfile", file)) return false;
  return !Injected("FlushPrivateProfile");
}

bool SimOs::GetShortPathName(const std::string& long_path,
                             std::string* short_path) {
  Record("GetShortPathNameA", {Quote(long_path)});
  if (Overlong("GetShortPathNameA", long_path)) return false;
  if (Injected("GetShortPathNameA")) return false;
  const auto it = short_paths_.find(Lower(long_path));
  if (it == short_paths_.end()) return false;
  *short_path = it->second;
  return true;
}

// --- Processes and the clock ----------------------------------------------

void SimOs::AddProgram(const std::string& path, Program program) {
  programs_[Lower(path)] = std::move(program);
}

bool SimOs::IsRunning(std::uint32_t process_id) const {
  const Process* process = ProcessById(process_id);
  return process != nullptr && !process->ended_ms;
}

std::optional<std::uint64_t> SimOs::EndedAt(std::uint32_t process_id) const {
  const Process* process = ProcessById(process_id);
  if (process == nullptr) return std::nullopt;
  return process->ended_ms;
}

const SimOs::Process* SimOs::ProcessById(std::uint32_t id) const {
  for (const Process& process : processes_) {
    if (process.id == id) return &process;
  }
  return nullptr;
}

SimOs::Process* SimOs::ProcessByHandle(Handle handle) {
  const auto it = open_handles_.find(handle);
  if (it == open_handles_.end()) return nullptr;
  for (Process& process : processes_) {
    if (process.id == it->second) return &process;
  }
  return nullptr;
}

bool SimOs::CreateProcess(const std::string& command_line, int show,
                          platform::LaunchedProcess* out) {
  Record("CreateProcessA", {Quote(command_line), std::to_string(show)});
  if (Overlong("CreateProcessA command line", command_line,
               platform::kMaxCommandLine)) {
    return false;
  }
  if (Injected("CreateProcessA")) return false;
  // The program is found as Windows finds it: a quoted path as it stands;
  // an unquoted one is tried at each blank in turn, shortest first, with
  // ".exe" added where the candidate has no extension.
  std::vector<std::string> candidates;
  if (!command_line.empty() && command_line[0] == '"') {
    const std::size_t close = command_line.find('"', 1);
    candidates.push_back(command_line.substr(
        1, close == std::string::npos ? std::string::npos : close - 1));
  } else {
    std::size_t blank = command_line.find(' ');
    while (blank != std::string::npos) {
      candidates.push_back(command_line.substr(0, blank));
      blank = command_line.find(' ', blank + 1);
    }
    candidates.push_back(command_line);
  }
  for (const std::string& candidate : candidates) {
    if (Overlong("CreateProcessA program", candidate)) return false;
    std::string path = Lower(candidate);
    const std::size_t name_start = path.rfind('\\');
    const std::string name =
        path.substr(name_start == std::string::npos ? 0 : name_start + 1);
    if (name.find('.') == std::string::npos) path += ".exe";
    const auto program = programs_.find(path);
    if (program == programs_.end()) continue;
    Process process;
    process.id = next_process_id_;
    next_process_id_ += 4;
    process.program = candidate;
    process.script = program->second;
    process.started_ms = now_ms_;
    processes_.push_back(process);
    launches_.push_back(
        Launch{command_line, show, candidate, process.id, now_ms_});
    out->process = next_handle_++;
    out->thread = next_handle_++;
    out->id = process.id;
    launches_.back().process_handle = out->process;
    launches_.back().thread_handle = out->thread;
    open_handles_[out->process] = process.id;
    open_handles_[out->thread] = process.id;
    ApplyEvents();
    return true;
  }
  return false;
}

bool SimOs::CloseHandle(Handle handle) {
  Record("CloseHandle", {Hex(handle)});
  if (Injected("CloseHandle")) return false;
  if (tokens_.erase(handle) != 0) return true;
  if (open_handles_.erase(handle) == 0) return false;
  closed_at_[handle] = now_ms_;
  return true;
}

std::optional<std::uint64_t> SimOs::NextEventAfter(std::uint64_t ms) const {
  std::optional<std::uint64_t> next;
  const auto consider = [&](std::uint64_t at) {
    if (at > ms && (!next || at < *next)) next = at;
  };
  for (const Process& p : processes_) {
    if (p.ended_ms) continue;
    if (p.script.run_ms >= 0) consider(p.started_ms + p.script.run_ms);
    if (!p.window_shown && p.script.window_after_ms >= 0) {
      consider(p.started_ms + p.script.window_after_ms);
    }
    if (p.completion_at_ms && !p.completion_shown) consider(*p.completion_at_ms);
  }
  for (const auto& [window, at] : show_later_) consider(at);
  if (const auto it = messages_.upper_bound(ms); it != messages_.end()) {
    consider(*it);
  }
  return next;
}

void SimOs::ApplyEvents() {
  for (Process& p : processes_) {
    if (p.ended_ms) continue;
    if (!p.window_shown && p.script.window_after_ms >= 0 &&
        p.started_ms + p.script.window_after_ms <= now_ms_) {
      p.window_shown = true;
      const HWnd window = NewWindow(p.script.window_title, true, 0, p.id);
      if (p.script.takes_focus) foreground_ = window;
    }
    if (p.completion_at_ms && !p.completion_shown &&
        *p.completion_at_ms <= now_ms_) {
      p.completion_shown = true;
      NewWindow(p.script.completion_title, true, 0, p.id);
    }
    if (p.script.run_ms >= 0 &&
        p.started_ms + static_cast<std::uint64_t>(p.script.run_ms) <= now_ms_) {
      p.ended_ms = p.started_ms + p.script.run_ms;
      // Its windows go with it.
      const std::uint32_t id = p.id;
      windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                    [&](const SimWindow& w) {
                                      return w.process == id;
                                    }),
                     windows_.end());
      if (FindWindow(foreground_) == nullptr) foreground_ = 0;
    }
  }
  for (auto it = show_later_.begin(); it != show_later_.end();) {
    if (it->second <= now_ms_) {
      if (SimWindow* w = FindWindow(it->first)) w->visible = true;
      it = show_later_.erase(it);
    } else {
      ++it;
    }
  }
  if (!messages_.empty() && *messages_.begin() <= now_ms_) {
    message_pending_ = true;
    messages_.erase(messages_.begin(), messages_.upper_bound(now_ms_));
  }
}

void SimOs::AdvanceTo(std::uint64_t target_ms) {
  if (target_ms > hang_limit_ms_) {
    std::fprintf(stderr,
                 "sim: the program would still be waiting after %llu ms "
                 "(failed call: %zu)\n",
                 static_cast<unsigned long long>(hang_limit_ms_), fail_at_);
    std::abort();
  }
  for (;;) {
    const auto next = NextEventAfter(now_ms_);
    if (!next || *next > target_ms) break;
    now_ms_ = *next;
    ApplyEvents();
  }
  now_ms_ = target_ms;
  ApplyEvents();
}

platform::WaitResult SimOs::WaitForProcessOrMessage(Handle process,
                                                    std::uint32_t timeout_ms) {
  Record("WaitForProcessOrMessage",
         {Hex(process), timeout_ms == platform::kInfinite
                            ? "INFINITE"
                            : std::to_string(timeout_ms)});
  if (Injected("WaitForProcessOrMessage")) return platform::WaitResult::kFailed;
  Process* p = ProcessByHandle(process);
  if (p == nullptr) return platform::WaitResult::kFailed;
  const std::optional<std::uint64_t> deadline =
      timeout_ms == platform::kInfinite
          ? std::nullopt
          : std::optional<std::uint64_t>(now_ms_ + timeout_ms);
  for (;;) {
    if (p->ended_ms) return platform::WaitResult::kProcessEnded;
    if (message_pending_) return platform::WaitResult::kMessage;
    if (deadline && now_ms_ >= *deadline) {
      AdvanceTo(now_ms_ + late_wake_ms_);
      return platform::WaitResult::kTimeout;
    }
    auto next = NextEventAfter(now_ms_);
    if (deadline && (!next || *next > *deadline)) next = deadline;
    if (!next) next = hang_limit_ms_ + 1;  // aborts: this wait never returns
    AdvanceTo(*next);
    p = ProcessByHandle(process);
  }
}

bool SimOs::HasProcessEnded(Handle process) {
  Record("HasProcessEnded", {Hex(process)});
  if (Injected("HasProcessEnded")) return true;  // WAIT_FAILED reads as ended
  const Process* p = ProcessByHandle(process);
  return p == nullptr || p->ended_ms.has_value();
}

void SimOs::ProcessPendingMessages() {
  Record("ProcessPendingMessages", {});
  message_pending_ = false;
}

std::uint32_t SimOs::TickCount() {
  return static_cast<std::uint32_t>(tick_base_ + now_ms_);
}

void SimOs::Sleep(std::uint32_t milliseconds) {
  Record("Sleep", {std::to_string(milliseconds)});
  AdvanceTo(now_ms_ + milliseconds);
}

// --- Windows and input ----------------------------------------------------

HWnd SimOs::NewWindow(const std::string& title, bool visible, HWnd parent,
                      std::uint32_t process) {
  const HWnd handle = next_window_;
  next_window_ += 0x10;
  windows_.insert(windows_.begin(),
                  SimWindow{handle, title, visible, parent, process});
  return handle;
}

HWnd SimOs::AddWindow(const std::string& title, bool visible, HWnd parent) {
  return NewWindow(title, visible, parent, 0);
}

void SimOs::ShowWindowLater(HWnd window, std::uint64_t at_ms) {
  show_later_[window] = at_ms;
}

SimOs::SimWindow* SimOs::FindWindow(HWnd window) {
  for (SimWindow& w : windows_) {
    if (w.handle == window) return &w;
  }
  return nullptr;
}

HWnd SimOs::GetDesktopWindow() {
  Record("GetDesktopWindow", {});
  return kDesktop;
}

HWnd SimOs::GetWindow(HWnd window, std::uint32_t command) {
  Record("GetWindow", {Hex(static_cast<std::uint32_t>(window)),
                       std::to_string(command)});
  if (Injected("GetWindow")) return 0;
  const HWnd parent = window == kDesktop ? 0 : window;
  if (command == platform::kGwChild) {
    if (window != kDesktop && FindWindow(window) == nullptr) return 0;
    for (const SimWindow& w : windows_) {
      if (w.parent == parent) return w.handle;
    }
    return 0;
  }
  if (command == platform::kGwHwndNext) {
    const SimWindow* current = FindWindow(window);
    if (current == nullptr) return 0;
    bool after = false;
    for (const SimWindow& w : windows_) {
      if (after && w.parent == current->parent) return w.handle;
      if (w.handle == window) after = true;
    }
  }
  return 0;
}

int SimOs::GetWindowText(HWnd window, char* buffer, int max_count) {
  Record("GetWindowTextA", {Hex(static_cast<std::uint32_t>(window)),
                            std::to_string(max_count)});
  if (Injected("GetWindowTextA")) return 0;
  const SimWindow* w = FindWindow(window);
  if (w == nullptr || max_count <= 0) return 0;
  const std::size_t n =
      std::min(w->title.size(), static_cast<std::size_t>(max_count - 1));
  std::memcpy(buffer, w->title.data(), n);
  buffer[n] = '\0';
  if (const auto it = title_counts_.find(window); it != title_counts_.end()) {
    return it->second;
  }
  return static_cast<int>(n);
}

bool SimOs::SetWindowText(HWnd window, const std::string& text) {
  Record("SetWindowTextA",
         {Hex(static_cast<std::uint32_t>(window)), Quote(text)});
  if (Injected("SetWindowTextA")) return false;
  SimWindow* w = FindWindow(window);
  if (w == nullptr) return false;
  w->title = text;
  return true;
}

bool SimOs::IsWindowVisible(HWnd window) {
  Record("IsWindowVisible", {Hex(static_cast<std::uint32_t>(window))});
  if (Injected("IsWindowVisible")) return false;
  const SimWindow* w = FindWindow(window);
  while (w != nullptr) {
    if (!w->visible) return false;
    if (w->parent == 0) return true;
    w = FindWindow(w->parent);
  }
  return false;
}

bool SimOs::ShowWindow(HWnd window, int show) {
  Record("ShowWindow",
         {Hex(static_cast<std::uint32_t>(window)), std::to_string(show)});
  if (Injected("ShowWindow")) return false;
  SimWindow* w = FindWindow(window);
  if (w == nullptr) return false;
  // A command past SW_MAX (11) is refused and changes nothing.
  if (show < 0 || show > 11) return false;
  const bool was_visible = w->visible;
  w->visible = show != platform::kSwHide;
  return was_visible;
}

HWnd SimOs::GetForegroundWindow() {
  Record("GetForegroundWindow", {});
  if (Injected("GetForegroundWindow")) return 0;
  return foreground_;
}

std::uint32_t SimOs::GetWindowProcessId(HWnd window) {
  Record("GetWindowProcessId", {Hex(static_cast<std::uint32_t>(window))});
  if (Injected("GetWindowProcessId")) return 0;
  const SimWindow* w = FindWindow(window);
  return w == nullptr ? 0 : w->process;
}

bool SimOs::SendKeys(const std::string& keys) {
  Record("SendKeys", {Quote(keys)});
  if (Injected("SendKeys")) return false;
  const SimWindow* focus = FindWindow(foreground_);
  const std::uint32_t pid = focus == nullptr ? 0 : focus->process;
  keystrokes_.push_back(Keystrokes{keys, foreground_, pid});
  for (Process& p : processes_) {
    if (p.id != pid || pid == 0 || p.ended_ms) continue;
    const auto& wanted = p.script.start_keys;
    if (p.keys_matched < wanted.size() && wanted[p.keys_matched] == keys) {
      if (++p.keys_matched == wanted.size() &&
          p.script.completion_after_ms >= 0) {
        p.completion_at_ms = now_ms_ + p.script.completion_after_ms;
      }
    }
  }
  if (const auto it = focus_after_keys_.find(keys);
      it != focus_after_keys_.end()) {
    foreground_ = it->second;
  }
  ApplyEvents();
  return true;
}

// --- Session --------------------------------------------------------------

Handle SimOs::GetCurrentProcess() {
  Record("GetCurrentProcess", {});
  return kPseudoProcess;
}

bool SimOs::OpenProcessToken(Handle process, std::uint32_t access,
                             Handle* token) {
  Record("OpenProcessToken", {Hex(process), Hex(access)});
  if (Injected("OpenProcessToken")) return false;
  if (without_tokens_) return false;
  // Only the program's own token is modelled.
  if (process != kPseudoProcess) return false;
  const Handle handle = next_handle_++;
  tokens_[handle] = access;
  *token = handle;
  return true;
}

bool SimOs::LookupPrivilegeValue(const std::string& system_name,
                                 const std::string& name,
                                 platform::Luid* luid) {
  Record("LookupPrivilegeValueA", {Quote(system_name), Quote(name)});
  if (Injected("LookupPrivilegeValueA")) return false;
  if (without_tokens_) return false;
  if (name != "SeShutdownPrivilege") return false;
  *luid = kShutdownLuid;
  return true;
}

bool SimOs::AdjustTokenPrivileges(Handle token, bool disable_all,
                                  const platform::TokenPrivileges1* new_state,
                                  std::uint32_t buffer_length,
                                  platform::TokenPrivileges1* previous_state,
                                  std::uint32_t* return_length) {
  Record("AdjustTokenPrivileges",
         {Hex(token), disable_all ? "TRUE" : "FALSE",
          "{count " + std::to_string(new_state->privilege_count) + ", luid " +
              Hex(new_state->luid.low_part) + ":" +
              Hex(static_cast<std::uint32_t>(new_state->luid.high_part)) +
              ", attributes " + std::to_string(new_state->attributes) + "}",
          std::to_string(buffer_length),
          previous_state == nullptr ? "NULL" : "previous",
          return_length == nullptr ? "NULL" : "length"});
  if (Injected("AdjustTokenPrivileges")) return false;
  if (without_tokens_) return false;
  const auto open = tokens_.find(token);
  if (open == tokens_.end()) return false;  // no token: invalid handle
  // As NT checks it: adjusting needs TOKEN_ADJUST_PRIVILEGES, and handing
  // back the previous state needs TOKEN_QUERY as well.
  if ((open->second & kTokenAdjustPrivileges) == 0) return false;
  if (previous_state != nullptr && (open->second & kTokenQuery) == 0) {
    return false;
  }
  bool enabled = privilege_enabled_;
  if (disable_all) {
    enabled = false;
  } else if (new_state->privilege_count >= 1 &&
             new_state->luid.low_part == kShutdownLuid.low_part &&
             new_state->luid.high_part == kShutdownLuid.high_part &&
             privilege_held_) {
    enabled = (new_state->attributes & kSePrivilegeEnabled) != 0;
  }
  // A privilege the token does not hold is passed over and the call still
  // succeeds (ERROR_NOT_ALL_ASSIGNED); only a change is reported back.
  const bool changed = enabled != privilege_enabled_;
  if (previous_state != nullptr) {
    const std::uint32_t needed =
        changed ? sizeof(platform::TokenPrivileges1) : sizeof(std::uint32_t);
    if (return_length != nullptr) *return_length = needed;
    // Too small a buffer for the previous state: nothing changes.
    if (buffer_length < needed) return false;
    *previous_state = platform::TokenPrivileges1{};
    if (changed) {
      previous_state->privilege_count = 1;
      previous_state->luid = kShutdownLuid;
      previous_state->attributes = privilege_enabled_ ? kSePrivilegeEnabled : 0;
    }
  }
  privilege_enabled_ = enabled;
  return true;
}

bool SimOs::ExitWindowsEx(std::uint32_t flags, std::uint32_t reserved) {
  Record("ExitWindowsEx", {std::to_string(flags), std::to_string(reserved)});
  if (Injected("ExitWindowsEx")) return false;
  // Refused for want of the privilege, as NT refuses it; Windows 98/ME ask
  // for none.
  if (!without_tokens_ && !privilege_enabled_) return false;
  if (!session_end_) session_end_ = flags;
  return true;
}

void SimOs::MessageBox(const std::string& text, const std::string& caption,
                       std::uint32_t style) {
  Record("MessageBoxA", {Quote(text), Quote(caption), std::to_string(style)});
  (void)Injected("MessageBoxA");  // a failed box is simply not shown
}

}  // namespace sim
