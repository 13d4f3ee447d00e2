#pragma once
// One opened recording of the input reader: the WAVE file that is actually read (the file the user
// chose, or a temporary file decoded from it) and where its audio lies in the combined recording.
#include "audio/WaveFile.h"
#include "foundation/ErrorObject.h"

#include <cstdint>
#include <string>

class WaveFormat;

class InputFile : public ErrorObject {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // Opens the WAVE file for reading (repair allowed only for a file that is not temporary);
    // end := start + the audio size in whole frames.
    int Open(const std::wstring &originalPath, const std::wstring &wavePath, int64_t start, bool temporary);
    // Creates a WAVE file for frameCount frames of the format and writes its header, "data" header
    // included. An existing file at the path is replaced only when the new one is closed complete.
    int Create(const std::wstring &originalPath, const std::wstring &wavePath, int64_t frameCount,
               const WaveFormat &format, int64_t start, bool temporary);
    // Closes the file; removes it when it is temporary, and the original when asked. The result of
    // the close.
    int Close(bool deleteOriginal);
    // Gives up a file made by Create without completing it: a new file is removed, a file it was to
    // replace stays as it was.
    void Discard();

    bool IsTemporary() const { return temporary_; }
    // True for a file made by Create.
    bool IsCreated() const { return created_; }
    const std::wstring &GetOriginalPath() const { return originalPath_; }
    const std::wstring &GetWavePath() const { return wavePath_; }
    WaveFile &GetWaveFile() { return waveFile_; }
    const WaveFile &GetWaveFile() const { return waveFile_; }
    const WaveFormat &GetFormat() const { return waveFile_.GetFormat(); }

    int64_t start = 0;
    int64_t end = 0;

private:
    int SetEnd(uint64_t audioSize);

    bool temporary_ = false;
    bool created_ = false;
    std::wstring originalPath_;
    std::wstring wavePath_;
    WaveFile waveFile_;
};
