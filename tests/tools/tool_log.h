// Shared by the stand-in tools: appends one line to the log file named by
// an environment variable, so the end-to-end tests can read what happened.
#ifndef QVA_TESTS_TOOLS_TOOL_LOG_H_
#define QVA_TESTS_TOOLS_TOOL_LOG_H_

#include <windows.h>

#include <cstdlib>
#include <string>

inline std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

inline int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

inline void LogLine(const std::string& log_path, const std::string& line) {
  if (log_path.empty()) return;
  HANDLE file = ::CreateFileA(log_path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  ::SetFilePointer(file, 0, nullptr, FILE_END);
  const std::string text = line + "\r\n";
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
  ::CloseHandle(file);
}

inline std::string Num(unsigned long value) { return std::to_string(value); }

#endif  // QVA_TESTS_TOOLS_TOOL_LOG_H_
