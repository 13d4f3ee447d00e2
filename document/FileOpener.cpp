/*
 * Turns a path, a merge request or a fresh recording into an opened document, ready to scan. Audio
 * from each command goes through OpenAudioFile, which has the reader take the input, checks space
 * and length, creates the working copy and then sets up the document. The commands share the
 * document's one reader and the Recording in the context, so the order matters: save prompt,
 * clear, open, scan. Session files leave this path early and go to the context's restore callback.
 * OpenAudioFile leaves clearing after a failure to its callers.
 */
#include "document/FileOpener.h"

#include "audio/codecs/AudioFileType.h"
#include "document/CPellar3Doc.h"
#include "document/DocumentPrompts.h"
#include "document/DocumentSettings.h"
#include "document/DocumentViews.h"
#include "document/PublishedFormat.h"
#include "document/Recording.h"
#include "foundation/Format.h"
#include "foundation/PathHelpers.h"
#include "foundation/Prompt.h"
#include "foundation/StringHelpers.h"
#include "platform/File.h"
#include "settings/GlobalOptions.h"
#include "settings/RecordOptions.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

const wchar_t kTooLongMessage[] =
    L"The file is too long. Files longer than 2GB (3GB if 24-bit) cannot be processed";

// The folder where the file system that holds the path is mounted: what a drive root is on Windows.
std::wstring GetMountRoot(const std::wstring &path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path current = fs::absolute(ToFileSystemPath(path), ec);
    // Without an absolute path there is nothing to climb, so the root is taken from the text
    // alone.
    if (ec)
        return GetPathRoot(path);
    struct stat st {};
    // The path may name a file or folder that does not exist yet, so this climbs to the nearest
    // ancestor that does. The root has no relative part, which ends the loop.
    while (::stat(current.c_str(), &st) != 0) {
        if (!current.has_relative_path())
            return L"/";
        current = current.parent_path();
    }
    const dev_t device = st.st_dev;
    // Climbs while the parent is on the same device. With a disk mounted at /mnt/disk,
    // /mnt/disk/new/a.wav first falls back to /mnt/disk if "new" is absent; /mnt has another
    // st_dev, so /mnt/disk is the answer.
    while (current.has_relative_path()) {
        const fs::path parent = current.parent_path();
        struct stat parentStat {};
        if (::stat(parent.c_str(), &parentStat) != 0 || parentStat.st_dev != device)
            break;
        current = parent;
    }
    std::wstring root;
    SetWideFromUtf8(root, current.string());
    return root;
}

// Whether two paths name the same file (a file that does not exist names nothing).
bool IsSameFile(const std::wstring &a, const std::wstring &b) {
    // The previous source is empty when no recording was open, and an empty path matches nothing.
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    // Compares the files themselves, not the text, so a link or another spelling of the path still
    // matches. An error counts as "not the same".
    const bool same = std::filesystem::equivalent(ToFileSystemPath(a), ToFileSystemPath(b), ec);
    return !ec && same;
}

} // namespace

bool IsSessionPath(std::wstring_view path) {
    const size_t slash = path.rfind(L'/');
    const size_t dot = path.rfind(L'.');
    // A dot before the last slash belongs to a folder: "/a.ses/take" has no extension.
    if (dot == std::wstring_view::npos || (slash != std::wstring_view::npos && dot < slash))
        return false;
    std::wstring extension(path.substr(dot + 1));
    for (wchar_t &c : extension)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return extension == L"ses" || extension == L"bak";
}

FileOpener::FileOpener(Context context) : c_(std::move(context)) {}

bool FileOpener::CheckFreeSpace(const std::wstring &path, int64_t bytes) {
    // A negative size is taken as 0, since the cast to unsigned would turn it into an enormous
    // request.
    if (HasEnoughDiskSpace(path, static_cast<uint64_t>(bytes > 0 ? bytes : 0)))
        return true;
    ShowMessageBox(Format(L"Insufficient space on %s", GetMountRoot(path)), MB_OK | MB_ICONERROR);
    return false;
}

// The two sizes differ because positions count 4 per frame whatever the format: 1000 frames of
// 24-bit stereo are 6000 data bytes but 4000 positions.
bool FileOpener::CheckLengthLimit(int64_t dataBytes, int bitsPerSample, int64_t lastPosition) {
    if (Recording::IsWithinLimits(dataBytes, bitsPerSample, lastPosition))
        return true;
    ShowMessageBox(kTooLongMessage, MB_OK | MB_ICONERROR);
    return false;
}

bool FileOpener::ShowReaderError() {
    InputFileReader &reader = Doc().GetReader();
    // The text is read before the reader is closed. The constant false lets callers return this
    // call directly.
    ShowMessageBox(reader.GetErrorText(), MB_OK | MB_ICONERROR);
    reader.Close(true);
    return false;
}

bool FileOpener::OpenAudioFile(const std::wstring &path) {
    CPellar3Doc &doc = Doc();
    InputFileReader &reader = doc.GetReader();
    Recording &recording = c_.recording;
    DocumentViews *views = doc.GetViews();
    GlobalOptions &global = doc.GetSettings().GetGlobalOptions();
    recording.sourcePath = path;
    ++recording.opening;
    // The title stays empty until the last check has passed, so a refused file never appears as
    // the open one.
    doc.SetTitle({});
    const std::wstring workPath = global.GetTempFilePath(path);

    // For a merge, OnMergeOpen has already loaded the reader with the inputs; closing it here
    // would lose them.
    if (recording.sourceKind != Recording::SourceMerged) {
        reader.Close(true);
        std::unique_ptr<Progress> progress = views ? views->CreateProgressDialog(L"Open File") : nullptr;
        const bool added = reader.AddInputFile(path, global.GetTempFolder(path), true, progress.get());
        // The progress window goes before an error or warning box can open.
        progress.reset();
        if (!added)
            return ShowReaderError();
        if (!reader.GetWarningText().empty())
            ShowMessageBox(reader.GetWarningText(), MB_OK | MB_ICONWARNING);
        switch (reader.GetSourceType()) {
        case AudioFileApe:
            recording.sourceKind = Recording::SourceApe;
            break;
        case AudioFileFlac:
            recording.sourceKind = Recording::SourceFlac;
            break;
        // Types other than APE and FLAC are treated as wave sources from here on.
        default:
            recording.sourceKind = Recording::SourceWave;
            break;
        }
    }
    doc.SetSourceChannels(reader.GetSourceChannels());

    const WaveFormat &format = reader.GetFormat();
    const int64_t frames = reader.ComputeTotals();
    const int64_t dataBytes = int64_t(format.bytesPerFrame) * frames + Recording::HeaderAllowance;
    // The space is needed where the working copy goes, which need not be the source's folder. This
    // and the length check come before CreateWorkFile, so a refusal costs no copying.
    if (!CheckFreeSpace(workPath, dataBytes)) {
        reader.Close(true);
        return false;
    }
    if (!CheckLengthLimit(dataBytes, format.bitsPerSample, Recording::HeaderAllowance + 4 * frames)) {
        reader.Close(true);
        return false;
    }
    if (!reader.CreateWorkFile(workPath))
        return ShowReaderError();
    const int64_t origin = reader.GetDataStart();
    // The working copy's header is not the one allowed for: check with the real origin.
    if (origin + 4 * frames >= Recording::PositionLimit) {
        ShowMessageBox(kTooLongMessage, MB_OK | MB_ICONERROR);
        reader.Close(true);
        return false;
    }

    // No step from here on returns false, so the document and the saved settings change only for a
    // recording that was accepted.
    doc.SetTitle(path);
    doc.SetSampleFormat(static_cast<int>(format.sampleRate), format.bitsPerSample);
    published_format::LoadZoomTables(static_cast<int>(format.sampleRate));

    const std::wstring folder = GetPathFolder(path);
    if (views)
        views->SetCurrentFolder(folder);
    global.PathName = folder;
    global.Save(false);

    // The layout comes before the notification, which carries the end it computes.
    recording.Layout(origin, frames);
    if (views)
        views->Notify(change::DataEndMoved{recording.end});

    doc.GetRepairEngine().Setup(int(format.sampleRate));
    // Doubling the size above 48 kHz keeps the time span similar: 512 frames at 48000 and 1024 at
    // 96000 both last about 10.7 ms.
    doc.SetFftSize(format.sampleRate <= 48000 ? 512 : 1024);
    std::wstring sessionPath = path;
    // The session sits beside the audio under the same name: take.flac gives take.ses.
    ReplaceExtension(sessionPath, L"ses");
    doc.GetSessionStore().SetPath(sessionPath);
    return true;
}

bool FileOpener::OpenClearedAndScan(const std::wstring &path) {
    if (!OpenAudioFile(path)) {
        Doc().DeleteContents();
        return false;
    }
    // Set before the scan, which reads this state to decide whether to ask about processing the
    // file again.
    Doc().SetProcessingState(StateWaveNotScanned);
    // The scan's result is not passed on: true means that the file was opened, even if the scan
    // was cancelled.
    c_.rescanAll();
    return true;
}

bool FileOpener::OpenFileAndScan(const std::wstring &path) {
    Doc().DeleteContents();
    return OpenClearedAndScan(path);
}

// Unsupported types are refused before anything is cleared, so the document that was open survives
// them.
bool FileOpener::OnOpenDocument(const std::wstring &path) {
    if (IsSessionPath(path))
        return c_.openSessionFile(path);
    switch (GetFileTypeFromPath(path)) {
    case AudioFileWave:
    case AudioFileApe:
    case AudioFileFlac:
    case AudioFileMp3:
        return OpenFileAndScan(path);
    default:
        ShowMessageBox(L"The file type is not supported", MB_OK | MB_ICONERROR);
        return false;
    }
}

void FileOpener::OnFileOpen() {
    CPellar3Doc &doc = Doc();
    if (!doc.QuerySaveModified())
        return;
    // The document is cleared before the path is asked for, so cancelling the dialog leaves it
    // empty.
    doc.DeleteContents();
    DocumentViews *views = doc.GetViews();
    DocumentPrompts *prompts = c_.prompts();
    std::wstring path;
    int errorCode = 0;
    const std::wstring folder = views ? views->GetCurrentFolder() : std::wstring();
    if (!prompts || !prompts->AskOpenPath(folder, path, errorCode) || path.empty()) {
        // A plain cancel leaves the code at 0 and passes silently; another value is a dialog
        // failure worth telling.
        if (errorCode != 0)
            ShowMessageBox(Format(L"error number: %d", errorCode), MB_OK | MB_ICONERROR);
        return;
    }
    if (views)
        views->AddToRecentFileList(path);
    if (IsSessionPath(path)) {
        c_.openSessionFile(path);
        return;
    }
    OpenClearedAndScan(path);
}

void FileOpener::OnMergeOpen() {
    CPellar3Doc &doc = Doc();
    if (!doc.QuerySaveModified())
        return;
    doc.DeleteContents();
    DocumentSettings &settings = doc.GetSettings();
    DocumentPrompts *prompts = c_.prompts();
    MergeRequest request;
    if (!prompts || !prompts->RunMergeDialog(settings.GetMergeAsTracks(), request))
        return;

    InputFileReader &reader = doc.GetReader();
    DocumentViews *views = doc.GetViews();
    // Must be set before OpenAudioFile, which otherwise closes the reader and opens the output
    // path as an ordinary input.
    c_.recording.sourceKind = Recording::SourceMerged;
    settings.SetMergeAsTracks(request.asTracks);
    reader.Close(true);
    GlobalOptions &global = settings.GetGlobalOptions();
    std::vector<int64_t> lengths;
    bool merged;
    {
        // The inner scope destroys this window before the error box or the scan's own progress
        // window appears.
        std::unique_ptr<Progress> progress = views ? views->CreateProgressDialog(L"Merging") : nullptr;
        merged =
            reader.OpenMergeFiles(request.output, global.GetTempFolder(request.output), request.inputs,
                                  lengths, doc.GetTrackList().Tracks(), request.asTracks, progress.get());
    }
    if (!merged) {
        ShowMessageBox(reader.GetErrorText(), MB_OK | MB_ICONERROR);
        doc.DeleteContents();
        return;
    }
    if (!OpenAudioFile(request.output)) {
        doc.DeleteContents();
        return;
    }
    doc.SetProcessingState(StateWaveNotScanned);
    // The merged file is complete only once the scan has read every input.
    if (!c_.rescanAll()) {
        // A scan that stopped early and closed the document has given up the merged output, leaving
        // any file at its path as it was. One that did not run (its options dialog was cancelled)
        // leaves the document open: the output is completed from the inputs now, so that what is kept
        // at the path is whole. The inputs stay: their deletion was asked for a finished merge.
        if (!reader.GetInputs().empty() && !reader.FinishMerge(false)) {
            ShowMessageBox(reader.GetErrorText(), MB_OK | MB_ICONERROR);
            doc.DeleteContents();
        }
        return;
    }
    views = doc.GetViews();
    // Cues mark the joins when the inputs are not merged as tracks.
    if (!request.asTracks && views) {
        int64_t boundary = c_.recording.start;
        // The last input's end gets no cue. Lengths 400, 1000 and 600 give cues at start + 400 and
        // start + 1400. Writing i + 1 < size() also keeps an empty list from wrapping around.
        for (size_t i = 0; i + 1 < lengths.size(); ++i) {
            boundary += lengths[i];
            views->InsertCueAt(boundary);
        }
    }
    // The first record is selected, and the views follow it away from the last cue inserted.
    if (doc.GetRecords().Clicks().GetCount() > 2)
        doc.GoToClick(1);
    // The inputs may be deleted only now, with the scan finished. A failure is reported but the
    // document stays open.
    if (!reader.FinishMerge(request.deleteInputs))
        ShowMessageBox(reader.GetErrorText(), MB_OK | MB_ICONERROR);
}

void FileOpener::OnRecordNewWaveFile() {
    CPellar3Doc &doc = Doc();
    // The recording that was open: never recorded over.
    const std::wstring previousSource = c_.recording.sourcePath;
    if (!doc.QuerySaveModified())
        return;
    doc.DeleteContents();
    DocumentSettings &settings = doc.GetSettings();
    DocumentPrompts *prompts = c_.prompts();
    GlobalOptions &global = settings.GetGlobalOptions();
    std::wstring path;
    if (!prompts || !prompts->AskRecordPath(global.RecordPath, path) || path.empty())
        return;
    global.RecordPath = GetPathFolder(path);
    global.Save(false);

    // Tested before the replace question, so the user is not asked to confirm something that is
    // then refused.
    if (IsSameFile(path, previousSource)) {
        ShowMessageBox(Format(L"%s is the recording being restored. Please choose another file name.", path),
                       MB_OK | MB_ICONERROR);
        return;
    }
    if (FileExists(path) && ShowMessageBox(Format(L"%s already exists.\nDo you want to replace it?", path),
                                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;

    // An existing file is replaced only when the new recording is complete: until then the audio
    // goes to a file beside it.
    File file;
    if (!file.Open(path, File::Mode::Replace)) {
        ShowMessageBox(file.GetErrorText(), MB_OK | MB_ICONERROR);
        return;
    }
    const RecordResult result = prompts->RunRecordDialog(settings.GetRecordOptions(), file);
    if (!result.recorded) {
        // Dropping the new audio leaves a file already at the path untouched.
        file.Discard();
        return;
    }
    // The file must be closed before the scan, which opens it again by its path.
    if (!file.Close()) {
        ShowMessageBox(file.GetErrorText(), MB_OK | MB_ICONERROR);
        return;
    }
    // Declining the scan or cancelling its options keeps the finished recording on disk and leaves
    // the document empty.
    if (!result.scanNow || !doc.GetFileScan().ShowScanOptions())
        return;
    OpenClearedAndScan(path);
}
