/*
 * Creates the shared instance on the first call and returns that same object afterwards.
 */
#include "settings/CDummyOptions.h"

CDummyOptions &CDummyOptions::GetInstance() {
    static CDummyOptions instance;
    return instance;
}
