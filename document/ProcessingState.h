#pragma once
// How far the work on the open recording has got; it gates most commands and is shown in the status
// bar.
#include <string>

enum ProcessingState : int {
    StateWaveNotLoaded = 0,
    StateWaveNotScanned = 1,
    StateScanIncomplete = 2,
    StateWaveNotCorrected = 3,
    StateProcessingAborted = 4,
    StateReadyToSave = 5,
    StateAutoSaving = 6,
};

// "Wave Not Loaded" .. "Auto-Saving"; an empty text for any other value.
std::wstring GetProcessingStateText(int state);
