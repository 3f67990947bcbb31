// Elapsed milliseconds by the tick count, for the waits of the maintenance
// tasks. Ticks rather than the time of day, so neither midnight nor the
// tick count's wrap after 49.7 days shortens or stretches a wait.
#ifndef QVA_TASKS_STOPWATCH_H_
#define QVA_TASKS_STOPWATCH_H_

#include <cstdint>

#include "platform/os.h"

class Stopwatch {
 public:
  Stopwatch() : last_(platform::TheOs().TickCount()) {}

  // Milliseconds since construction. Call it at least every 2^32 - 1 ms
  // (49.7 days); a longer gap loses whole multiples of that.
  std::uint64_t ElapsedMs() {
    const std::uint32_t now = platform::TheOs().TickCount();
    elapsed_ += static_cast<std::uint32_t>(now - last_);
    last_ = now;
    return elapsed_;
  }

 private:
  std::uint32_t last_;
  std::uint64_t elapsed_ = 0;
};

#endif  // QVA_TASKS_STOPWATCH_H_
