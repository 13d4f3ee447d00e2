#pragma once
// Lets a command-line program of the user's choice write the track: the audio goes into a temporary
// WAVE file, then the program is started on it (no shell; each value in its own argument), and its exit
// code and the file it wrote decide. The run happens in a fresh folder of ours beside the output (mode
// 0700, so nothing planted there is followed) that holds the input, the program's output and whatever
// else it writes there; its file is renamed into place only on success, so a failed run never damages
// an existing file, and the folder goes afterwards (after a kill, at the next start, with everything in
// it).
#include "audio/codecs/AudioEncoder.h"
#include "audio/codecs/AudioEncoderWave.h"
#include "settings/Encoder.h"

#include <memory>
#include <string>
#include <vector>

class AudioEncoderExternal : public AudioEncoder {
public:
    AudioEncoderExternal(const Metadata *metadata, const Track *track, int trackNumber,
                         const Encoder &encoder);
    // An unfinished encoder removes its temporary files; the output goes when an error is held.
    ~AudioEncoderExternal() override;

    [[nodiscard]] int Open(const std::wstring &path, int64_t totalFrames, uint32_t sampleRate,
                           int bitsPerSample, int formatTag, int channels, int trackIndex) override;
    [[nodiscard]] int WriteChannels(const int *left, const int *right, int64_t frames) override;
    [[nodiscard]] int WriteInterleaved(const uint8_t *bytes, int64_t frames, int channels) override;
    // Completes the WAVE file, runs the program, removes the temporary files.
    [[nodiscard]] int Finish(Progress *progress) override;
    // Runs the program on the input with the output as %OUT; 1 when it ended with exit code 0.
    [[nodiscard]] virtual int RunCommand(const std::wstring &inputPath, const std::wstring &outputPath,
                                         Progress *progress);

    // The argument vector RunCommand starts (the program first).
    std::vector<std::wstring> BuildArguments(const std::wstring &inputPath,
                                             const std::wstring &outputPath) const;

    const std::wstring &GetTemporaryPath() const { return temporaryPath_; }

private:
    // False, with the error set, when the program's folder could not be removed.
    bool RemoveTemporaryFiles();
    // Makes the program's folder and runs the program there; a success moves its file into place.
    void RunInPrivateFolder(Progress *progress);

    std::wstring temporaryPath_;
    // A folder of ours beside the output (or in the private temp folder), made for the program's run,
    // and the name the program writes in it before the result is moved to the output path.
    std::wstring privateFolder_;
    std::wstring programOutputPath_;
    std::wstring filePath_;
    std::wstring commandString_;
    std::unique_ptr<AudioEncoderWave> inner_;
};
