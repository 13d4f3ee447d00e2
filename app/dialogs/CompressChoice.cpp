/*
 * Maps one slider onto three separately kept values, one for each way of choosing the MP3 rate:
 * Switch files the position under the old mode, after which GetPosition gives the new mode's value
 * and GetSetup its range.
 */
#include "app/dialogs/CompressChoice.h"

#include "audio/codecs/EncoderCommandLine.h"
#include "settings/Encoder.h"

namespace {

// Must stay ascending: GetSetup takes the first and last entries as the slider's range, 32 to 320.
const std::vector<int> BitRates{32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

} // namespace

int CompressChoice::GetPosition() const {
    switch (mp3_.Mode) {
    case Mp3BitrateMode::Average:
        return mp3_.AbrRate;
    case Mp3BitrateMode::Constant:
        return mp3_.CbrRate;
    default:
        return mp3_.Quality;
    }
}

// The position is stored before Mode changes. Leaving Constant at 192 sets CbrRate to 192 and
// leaves AbrRate and Quality alone.
void CompressChoice::Switch(Mp3BitrateMode mode, int sliderPosition) {
    switch (mp3_.Mode) {
    case Mp3BitrateMode::Average:
        mp3_.AbrRate = sliderPosition;
        break;
    case Mp3BitrateMode::Constant:
        mp3_.CbrRate = sliderPosition;
        break;
    default:
        mp3_.Quality = sliderPosition;
        break;
    }
    mp3_.Mode = mode;
}

CompressChoice::SliderSetup CompressChoice::GetSetup(Mp3BitrateMode mode) {
    SliderSetup setup;
    switch (mode) {
    case Mp3BitrateMode::Average:
        setup.label = L"Average Bit rate";
        break;
    case Mp3BitrateMode::Constant:
        setup.label = L"Bit rate";
        break;
    default:
        setup.label = L"Quality";
        setup.left = L"Worst";
        setup.right = L"Best";
        setup.minimum = 1;
        setup.maximum = 10;
        return setup;
    }
    setup.ticks = BitRates;
    setup.minimum = BitRates.front();
    setup.maximum = BitRates.back();
    return setup;
}

bool CompressChoice::IsValidCommandLine(const std::wstring &commandLine) {
    return Encoder::HasInputPlaceholder(commandLine) && !EncoderCommandLine::Split(commandLine).empty();
}
