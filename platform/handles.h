// Move-only owners, one per kind of OS handle the program holds.
#ifndef QVA_PLATFORM_HANDLES_H_
#define QVA_PLATFORM_HANDLES_H_

#include <utility>

#include "platform/os.h"

namespace platform {

// Owns one open registry key; closes it when it goes.
class ScopedRegKey {
 public:
  ScopedRegKey() = default;
  explicit ScopedRegKey(HKey key) : key_(key) {}
  ScopedRegKey(ScopedRegKey&& other) noexcept : key_(other.release()) {}
  ScopedRegKey& operator=(ScopedRegKey&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ScopedRegKey(const ScopedRegKey&) = delete;
  ScopedRegKey& operator=(const ScopedRegKey&) = delete;
  ~ScopedRegKey() { reset(); }

  HKey get() const { return key_; }
  bool is_open() const { return key_ != 0; }
  // For the Reg*Ex calls that fill in a key.
  HKey* receive() {
    reset();
    return &key_;
  }
  HKey release() { return std::exchange(key_, 0); }
  void reset(HKey key = 0) {
    if (key_ != 0) (void)TheOs().RegCloseKey(key_);
    key_ = key;
  }

 private:
  HKey key_ = 0;
};

// Owns one kernel object handle (process, thread or access token). Both 0
// and INVALID_HANDLE_VALUE mean "no handle".
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(Handle handle) : handle_(Valid(handle) ? handle : 0) {}
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { reset(); }

  Handle get() const { return handle_; }
  bool is_valid() const { return handle_ != 0; }
  Handle* receive() {
    reset();
    return &handle_;
  }
  Handle release() { return std::exchange(handle_, 0); }
  void reset(Handle handle = 0) {
    if (handle_ != 0) (void)TheOs().CloseHandle(handle_);
    handle_ = Valid(handle) ? handle : 0;
  }

 private:
  static bool Valid(Handle h) { return h != 0 && h != static_cast<Handle>(-1); }
  Handle handle_ = 0;
};

// A launched process: the process and its first thread, owned separately.
struct ScopedProcessInformation {
  ScopedHandle process;
  ScopedHandle thread;
  std::uint32_t id = 0;

  void Take(const LaunchedProcess& launched) {
    process.reset(launched.process);
    thread.reset(launched.thread);
    id = launched.id;
  }
};

}  // namespace platform

#endif  // QVA_PLATFORM_HANDLES_H_
