/*
 * Holds the one installed Os, unowned; TheOs needs SetOs called first.
 */
#include "platform/os.h"

namespace platform {

namespace {
constinit Os* g_os = nullptr;
}  // namespace

Os& TheOs() { return *g_os; }

void SetOs(Os* os) { g_os = os; }

}  // namespace platform
