// Truth values as the main application stores and this program keeps them:
// 16-bit, True is -1, False is 0, and anything not 0 counts as True.
#ifndef QVA_SYSTEM_TRUTH_H_
#define QVA_SYSTEM_TRUTH_H_

#include <cstdint>

using Truth = std::int16_t;
inline constexpr Truth kTrue = -1;
inline constexpr Truth kFalse = 0;

#endif  // QVA_SYSTEM_TRUTH_H_
