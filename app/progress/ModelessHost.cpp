/*
 * Keeps the pointer to the one host without owning it.
 */
#include "app/progress/ModelessHost.h"

namespace {
ModelessHost *g_host = nullptr;
} // namespace

ModelessHost *ModelessHost::Get() {
    return g_host;
}

void ModelessHost::SetHost(ModelessHost *host) {
    g_host = host;
}
