/*
 * Ties a WAVE file to its byte range in the combined recording and decides what becomes of the
 * files on disk. Open and Create record the paths and flags before they touch the file, so that
 * the destructor can act on them after a failure too. SetEnd then fixes the range, and Discard or
 * Close ends the hold on the file.
 */
#include "audio/InputFile.h"

#include "audio/RiffChunkData.h"
#include "audio/WaveFormat.h"
#include "platform/File.h"

InputFile::~InputFile() {
    // A file being created is only let go, never completed by accident; a temporary file never
    // outlives its input.
    if (created_ && !temporary_)
        waveFile_.Abandon();
    else if (waveFile_.IsOpen() || temporary_)
        Close(false);
}

// Cuts a partial last frame: 1003 bytes at 4 per frame put end 1000 after start. A frame size of
// zero or less is refused before it can reach the modulo.
int InputFile::SetEnd(uint64_t audioSize) {
    int bytesPerFrame = waveFile_.GetFormat().bytesPerFrame;
    if (bytesPerFrame <= 0)
        return SetError(L"Invalid bits per sample.");
    end = start + int64_t(audioSize - audioSize % uint64_t(bytesPerFrame));
    return 1;
}

int InputFile::Open(const std::wstring &originalPath, const std::wstring &wavePath, int64_t start,
                    bool temporary) {
    ClearError();
    originalPath_ = originalPath;
    wavePath_ = wavePath;
    temporary_ = temporary;
    created_ = false;
    this->start = start;
    // The range is empty until the size is known, and a failed Open leaves it so.
    end = start;
    if (!waveFile_.Open(wavePath, !temporary))
        return SetErrorFrom(waveFile_);
    if (!waveFile_.GetWarningText().empty())
        SetWarning(L"%s", waveFile_.GetWarningText());
    RiffChunkData *data = waveFile_.GetDataChunk();
    if (!data)
        return SetError(L"Audio data is missing from this WAV file.");
    return SetEnd(data->GetSize());
}

int InputFile::Create(const std::wstring &originalPath, const std::wstring &wavePath, int64_t frameCount,
                      const WaveFormat &format, int64_t start, bool temporary) {
    ClearError();
    originalPath_ = originalPath;
    wavePath_ = wavePath;
    temporary_ = temporary;
    created_ = true;
    this->start = start;
    end = start;
    if (!waveFile_.Create(wavePath, frameCount, format.sampleRate, format.bitsPerSample, format.formatTag,
                          format.channels))
        return SetErrorFrom(waveFile_);
    RiffChunkData *data = waveFile_.GetDataChunk();
    // The header is on disk already; this only makes sure of it.
    if (!data || !data->WriteBytes(nullptr, 0))
        return data ? SetErrorFrom(*data) : SetError(L"Data chunk is missing.");
    return SetEnd(data->GetSize());
}

void InputFile::Discard() {
    // Asked before Abandon, so that the answer does not depend on what that call leaves behind.
    bool inPlace = waveFile_.CreatedInPlace();
    waveFile_.Abandon();
    if (created_ && inPlace)
        File::Remove(wavePath_);
    if (temporary_ && File::Exists(wavePath_))
        File::Remove(wavePath_);
    // Keeps the destructor from removing whatever may stand at wavePath_ later.
    temporary_ = false;
}

int InputFile::Close(bool deleteOriginal) {
    // The file is closed before it is removed. A failed close is recorded and returned, yet a
    // temporary file is still removed.
    int result = waveFile_.Close();
    if (!result)
        SetErrorFrom(waveFile_);
    if (temporary_ && !wavePath_.empty() && File::Exists(wavePath_))
        File::Remove(wavePath_);
    temporary_ = false;
    if (deleteOriginal && !originalPath_.empty() && File::Exists(originalPath_))
        File::Remove(originalPath_);
    return result;
}
