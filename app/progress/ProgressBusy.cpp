#include "app/progress/ProgressBusy.h"

namespace {
// UI thread only, like every window.
int g_busyCount = 0;
} // namespace

ProgressBusy::ProgressBusy() {
    ++g_busyCount;
}

ProgressBusy::~ProgressBusy() {
    --g_busyCount;
}

bool ProgressBusy::IsActive() {
    return g_busyCount > 0;
}
