#include "audio/codecs/AudioEncoderExternal.h"

#include "audio/codecs/EncoderCommandLine.h"
#include "audio/metadata/Metadata.h"
#include "foundation/CodePage.h"
#include "foundation/PathHelpers.h"
#include "foundation/ProgressShare.h"
#include "platform/AtomicFile.h"
#include "platform/File.h"
#include "platform/OwnedFiles.h"
#include "platform/Process.h"
#include "platform/SystemFolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fresh folder that only we can enter, for the program to write in: nothing that someone else placed
// can be at the name it opens. Beside the output where that folder is ours alone, else in our private
// temp folder (a drive that keeps no owners or modes, a folder others may write in). Claimed whole as
// it is made: whatever the program writes there is ours, so a kill at any moment leaves nothing a
// later start does not remove. Empty when none could be made (errno tells).
std::wstring MakePrivateFolder(const std::wstring &path) {
    std::error_code ec;
    // Absolute, since the program is started inside it.
    const std::filesystem::path target = std::filesystem::absolute(ToFileSystemPath(path), ec);
    if (ec) {
        errno = ec.value();
        return {};
    }
    std::string name = target.filename().native();
    if (name.size() > 200)
        name.resize(200);
    const std::string folder = platform::OwnedFiles::CreateClaimedScratchFolder(target.parent_path().native(),
                                                                                "." + name + ".", ".enc");
    return folder.empty() ? std::wstring() : FromFileSystemPath(folder);
}

bool EndsWithVbs(const std::wstring &path) {
    return path.size() >= 3 && path.compare(path.size() - 3, 3, L"vbs") == 0;
}

} // namespace

AudioEncoderExternal::AudioEncoderExternal(const Metadata *metadata, const Track *track, int trackNumber,
                                           const Encoder &encoder)
    : AudioEncoder(metadata, track, trackNumber, encoder.Extension, 1), filePath_(encoder.FilePath),
      commandString_(encoder.CommandString),
      inner_(std::make_unique<AudioEncoderWave>(metadata, track, trackNumber)) {}

AudioEncoderExternal::~AudioEncoderExternal() {
    if (finished_)
        return;
    // The WAVE encoder closes its file before that file is removed.
    inner_.reset();
    // A failed or stopped save has told what ended it; a folder that stays is looked at again at the
    // next start.
    (void)RemoveTemporaryFiles();
    FinishOutput();
}

bool AudioEncoderExternal::RemoveTemporaryFiles() {
    // The input lies in the program's folder and goes with it.
    platform::OwnedFiles::Release(ToNativePath(temporaryPath_));
    bool removed = true;
    if (!privateFolder_.empty()) {
        // Whatever the program left in its folder goes with it, through the folder we made: never by
        // its path, which someone who may write beside it could have given to a folder of the user's.
        // Should anything stay, the folder stays claimed and a later start looks again.
        removed = platform::OwnedFiles::RemoveClaimedFolder(ToNativePath(privateFolder_));
        if (!removed)
            SetError(L"Unable to remove the working folder %s.", privateFolder_);
        privateFolder_.clear();
        programOutputPath_.clear();
    }
    return removed;
}

int AudioEncoderExternal::Open(const std::wstring &path, int64_t totalFrames, uint32_t sampleRate,
                               int bitsPerSample, int formatTag, int channels, int trackIndex) {
    BeginOutput(path, bitsPerSample, formatTag, channels, trackIndex);
    // The output path itself is only ever written by the final rename; a failure leaves what is there.
    SetOutputOwned(false);
    finished_ = false;
    // The program's whole run happens in a folder of ours: its input is there, so that whatever it
    // writes beside that input (a command line without %OUT) goes when the folder goes.
    privateFolder_ = MakePrivateFolder(path);
    if (privateFolder_.empty())
        return SetError(L"Unable to create %s. %s", path,
                        codepage::FromUtf8(platform::DescribeFolderError(errno)));
    temporaryPath_ = JoinPath(privateFolder_, GetPathFileName(path) + L".tmp.wav");
    if (!inner_)
        inner_ = std::make_unique<AudioEncoderWave>(metadata_, track_, trackNumber_);
    // The program's input is made new: whatever is at that name (a link included) is left alone.
    inner_->SetFileMode(File::Mode::CreateNew);
    if (!inner_->Open(temporaryPath_, totalFrames, sampleRate, bitsPerSample, formatTag, channels,
                      trackIndex)) {
        // Not ours: nothing at this name is removed later.
        temporaryPath_.clear();
        return SetError(L"%s", inner_->GetErrorText());
    }
    // Claimed as it was made (File::Mode::CreateNew).
    return 1;
}

int AudioEncoderExternal::WriteChannels(const int *left, const int *right, int64_t frames) {
    if (!inner_->WriteChannels(left, right, frames))
        return SetError(L"%s", inner_->GetErrorText());
    return 1;
}

int AudioEncoderExternal::WriteInterleaved(const uint8_t *bytes, int64_t frames, int channels) {
    if (!inner_->WriteInterleaved(bytes, frames, channels))
        return SetError(L"%s", inner_->GetErrorText());
    return 1;
}

int AudioEncoderExternal::Finish(Progress *progress) {
    if (!GetErrorFlag()) {
        if (!inner_->Finish(progress))
            SetError(L"%s", inner_->GetErrorText());
        else
            RunInPrivateFolder(progress);
    }
    // Told when nothing else went wrong before: the track may be in place, but something stayed.
    const bool failed = GetErrorFlag();
    const std::wstring error = GetErrorText();
    if (!RemoveTemporaryFiles() && failed)
        SetError(L"%s", error);
    return FinishOutput();
}

void AudioEncoderExternal::RunInPrivateFolder(Progress *progress) {
    // Inside the folder claimed whole, like everything else the program writes.
    const std::wstring name = GetPathFileName(outputPath_);
    programOutputPath_ = JoinPath(privateFolder_, name);
    if (!RunCommand(temporaryPath_, programOutputPath_, progress))
        return;
    // The program's file is taken from the folder we made, through its descriptor: should someone who
    // may write beside it have put a folder of the user's at its name meanwhile, nothing of that
    // folder is moved.
    const int folder = platform::OwnedFiles::OpenClaimedFolder(ToNativePath(privateFolder_));
    const std::string native = ToNativePath(name);
    struct stat st;
    // A program that ends well without writing its file (a command line without %OUT, or one that
    // wrote nothing) has not encoded the track.
    if (folder < 0 || ::fstatat(folder, native.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
        if (commandString_.find(L"%OUT") == std::wstring::npos)
            SetError(L"External encoder %s wrote no file for %s. Its command line must name the file to "
                     L"write with %s.",
                     filePath_, outputPath_, L"%OUT");
        else
            SetError(L"External encoder %s wrote no file for %s.", filePath_, outputPath_);
    } else if (st.st_size == 0) {
        SetError(L"External encoder %s wrote an empty file for %s.", filePath_, outputPath_);
    } else {
        // A copy to another drive moves the caller's bar over what is left of it (nothing, where the
        // caller's work ended at its end), keeps the window alive and can be stopped.
        const std::unique_ptr<ProgressShare> copy =
            progress ? std::make_unique<ProgressShare>(*progress, progress->GetPosition(),
                                                       progress->GetRangeMaximum())
                     : nullptr;
        if (!platform::MoveDurablyAt(folder, native, ToFileSystemPath(outputPath_), copy.get())) {
            if (errno == ECANCELED)
                SetUserCancelled();
            else
                SetError(L"Unable to create %s. %s", outputPath_, codepage::FromUtf8(std::strerror(errno)));
        }
    }
    if (folder >= 0)
        ::close(folder);
}

std::vector<std::wstring> AudioEncoderExternal::BuildArguments(const std::wstring &inputPath,
                                                               const std::wstring &outputPath) const {
    EncoderCommandLine::Values values;
    const Track *track = track_ ? track_ : (metadata_ ? &metadata_->defaultTrack : nullptr);
    if (track) {
        values.artist = track->artist;
        values.album = track->album;
        values.title = track->title;
        values.genre = track->genre;
    }
    values.trackNumber = trackNumber_;
    // A path that starts with "-" would be read as an option.
    values.inputPath = inputPath.starts_with(L'-') ? L"./" + inputPath : inputPath;
    values.outputPath = outputPath.starts_with(L'-') ? L"./" + outputPath : outputPath;
    if (metadata_)
        metadata_->BuildTagAssignments(values.tagAssignments);
    return EncoderCommandLine::Build(filePath_, commandString_, values);
}

int AudioEncoderExternal::RunCommand(const std::wstring &inputPath, const std::wstring &outputPath,
                                     Progress *) {
    ClearError();
    // Scripts of that kind need a Windows script host; there is none here.
    if (EndsWithVbs(filePath_))
        return SetError(L"Failed to start %s.", filePath_);
    // Started in its own folder, so that files it makes where it stands go with that folder.
    Process::Result result = Process::Run(BuildArguments(inputPath, outputPath), privateFolder_);
    switch (result.outcome) {
    case Process::Outcome::NotStarted:
        return SetError(L"Failed to start %s.", filePath_);
    case Process::Outcome::Signalled:
        return SetError(L"External encoder was ended by signal %d.", result.signal);
    case Process::Outcome::Exited:
        break;
    }
    if (result.exitCode != 0)
        return SetError(L"External encoder returned error code %d.", result.exitCode);
    return 1;
}
