#pragma once
// One row per output file type: its code, names, extension and what it offers. The settings, the save
// and batch dialogs, the compression dialog and the encoder factory all read these rows, so a new
// writer is one row here and one in the encoder factory.
#include <span>
#include <string>

// The output file type codes as the settings name them. They are the codes of the audio layer's
// AudioFileType, which sits above the settings; OutputOptions::FileType is kept as a plain int so that
// both sides compare and assign it directly.
enum class OutputFileType : int {
    Wave = 1239,
    Ape = 1240,
    Ogg = 1241,
    Flac = 1243,
    Mp3 = 1453,
    External = 1242
};

// The setting of the compression dialog that applies to a type.
enum class OutputCompression { None, ApeLevel, OggQuality, FlacLevel, Mp3Bitrate };

struct OutputFileTypeRow {
    OutputFileType type;
    // The settings' name of the code, and the caption of the type in the save and batch dialogs.
    const char *name;
    // Without the dot; empty for External, whose extension is the chosen encoder's.
    const wchar_t *extension;
    // The file-dialog name (trailing blanks included); empty where there is none.
    const wchar_t *fileTypeName;
    // The save dialog's tool tip of the type's button; empty where there is none.
    const wchar_t *saveToolTip;
    // Written by a writer of this program (else by a separate program).
    bool internal;
    // Offered by the batch dialog's output-type list.
    bool inBatchList;
    OutputCompression compression;

    int Code() const { return static_cast<int>(type); }
    std::wstring WideName() const { return std::wstring(name, name + std::char_traits<char>::length(name)); }
};

// Every row, in the order the dialogs list them (Wave, Flac, Ape, Ogg, Mp3, External).
std::span<const OutputFileTypeRow> GetOutputFileTypes();
// The row of an AudioFileType code; null for a code that is no output type.
const OutputFileTypeRow *FindOutputFileType(int code);
inline const OutputFileTypeRow *FindOutputFileType(OutputFileType type) {
    return FindOutputFileType(static_cast<int>(type));
}
