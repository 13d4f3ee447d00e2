#include "settings/OutputFileTypes.h"

namespace {

// The trailing blanks of the file-dialog names belong to the names the save dialog's filters were built
// with. Flac's save-dialog button has no tool tip of its own; the batch list offers no MP3.
const OutputFileTypeRow kOutputFileTypes[] = {
    {OutputFileType::Wave, "Wave", L"wav", L"Wave Files", L"wave format", true, true,
     OutputCompression::None},
    {OutputFileType::Flac, "Flac", L"flac", L"Flac Files ", L"", true, true, OutputCompression::FlacLevel},
    {OutputFileType::Ape, "Ape", L"ape", L"Ape Files ", L"ape format", true, true,
     OutputCompression::ApeLevel},
    {OutputFileType::Ogg, "Ogg", L"ogg", L"Ogg Files ", L"ogg format", true, true,
     OutputCompression::OggQuality},
    {OutputFileType::Mp3, "Mp3", L"mp3", L"Mp3 Files ", L"mp3 format", true, false,
     OutputCompression::Mp3Bitrate},
    {OutputFileType::External, "External", L"", L"", L"use external encoder", false, false,
     OutputCompression::None},
};

} // namespace

std::span<const OutputFileTypeRow> GetOutputFileTypes() {
    return kOutputFileTypes;
}

const OutputFileTypeRow *FindOutputFileType(int code) {
    for (const OutputFileTypeRow &row : kOutputFileTypes)
        if (row.Code() == code)
            return &row;
    return nullptr;
}
