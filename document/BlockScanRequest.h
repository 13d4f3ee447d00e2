#pragma once
// What the block scan dialog is given and hands back: its texts, the detector settings it edits, and
// the "keep" choices with whether the range holds anything they would keep.
#include "settings/ZoDidokOptions.h"

#include <string>

struct BlockScanRequest {
    std::wstring caption;
    std::wstring message;
    // 1 configures the batch run (the passes list keeps "0"), 0 a scan of the document.
    int batchMode = 0;
    // SuperRepeat is the passes list's index: -1 for a plain re-scan (no list).
    ZoDidokOptions settings;
    bool keepUser = false;
    bool keepCuts = false;
    bool userPresent = false;
    bool cutsPresent = false;
};
