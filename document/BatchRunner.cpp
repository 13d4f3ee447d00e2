#include "document/BatchRunner.h"

#include "document/CPellar3Doc.h"
#include "foundation/Format.h"
#include "foundation/PathHelpers.h"
#include "foundation/Progress.h"
#include "platform/AtomicFile.h"
#include "platform/OwnedFiles.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void RemoveQuietly(const std::wstring &path) {
    std::error_code ec;
    fs::remove(ToFileSystemPath(path), ec);
}

bool Exists(const std::wstring &path) {
    std::error_code ec;
    return fs::exists(ToFileSystemPath(path), ec);
}

bool SameFile(const std::wstring &a, const std::wstring &b) {
    std::error_code ec;
    return a == b || fs::equivalent(ToFileSystemPath(a), ToFileSystemPath(b), ec);
}

} // namespace

BatchRunner::BatchRunner(CPellar3Doc &doc, const ProcessingOptions &settings, BatchHost &host)
    : doc_(doc), settings_(settings), host_(host) {}

std::wstring BatchRunner::BuildOutputPath(const std::wstring &input, int index, const OutputOptions &output) {
    std::wstring name = GetPathTitle(input);
    if (!output.Overwrite)
        name += L"cor";
    if (output.AddIndex)
        name = Format(L"%d %s", index, name);
    const std::wstring folder = output.OutputPath.empty() ? GetPathFolder(input) : output.OutputPath;
    return JoinPath(folder, name + output.GetDotExtension());
}

bool BatchRunner::Run(const std::vector<std::wstring> &files) {
    // A folder standing where an output would go is found before any file is processed, not after
    // the first one's scan and repair.
    for (size_t i = 0; i < files.size(); ++i) {
        const std::wstring path = BuildOutputPath(files[i], static_cast<int>(i) + 1, settings_.Output);
        std::error_code ec;
        if (fs::is_directory(ToFileSystemPath(path), ec)) {
            Log(L"The operation cannot be completed.\r\nA folder has the name of an output file:\r\n" + path +
                    L"\r\n",
                1);
            host_.SetAborted();
            break;
        }
    }
    // The document knows its batch while the loop runs: the events pumped between steps must not
    // auto-save a half-processed input.
    struct Running {
        CPellar3Doc &doc;
        ~Running() { doc.SetRunningBatch(nullptr); }
    } running{doc_};
    doc_.SetRunningBatch(this);
    for (size_t i = 0; i < files.size() && !Aborted(); ++i)
        if (!ProcessFile(files[i], static_cast<int>(i) + 1))
            break;
    if (Aborted())
        Log(L"----Batch operation aborted----\r\n", 1);
    else
        Log(L"----All Done----\r\n");
    doc_.DeleteContents();
    return !Aborted();
}

bool BatchRunner::ProcessFile(const std::wstring &path, int index) {
    ScanOptions &scan = settings_.Scan;
    ZoDidokOptions &detector = scan.ZoDidok;
    const bool declick = detector.Enabled;
    const OutputOptions &output = settings_.Output;

    Log(Format(L"Opening: %s \r\n", path));
    host_.PumpMessages();
    doc_.DeleteContents();
    peakKnown_ = false;
    std::unique_ptr<Progress> progress = host_.CreateProgress();

    if (!doc_.OpenAudioFile(path)) {
        Log(L"----Error Opening File----\r\n", 1);
        doc_.DeleteContents();
        return true;
    }

    if (declick)
        Log(L"\tDetecting Clicks: ");
    {
        // Without De-Click the scan still measures the levels, but finds no clicks; the stored
        // sensitivity stays as it is.
        ScanOptions run = scan;
        if (!declick)
            run.ZoDidok.Sensitivity = 0;
        doc_.ScanFile(run, true, progress.get());
    }
    if (doc_.GetRecords().Clicks().GetCount() > 2)
        doc_.SelectClick(1);

    if (declick && !Aborted()) {
        int found = 0;
        const ClickArray &clicks = doc_.GetRecords().Clicks();
        for (int i = 1; i + 1 < clicks.GetCount(); ++i)
            found += clicks[i].IsCorrection() ? 1 : 0;
        Log(Format(L"Found: %d \r\n", found));
        RemoveClicks(progress.get());
    }
    if (progress)
        progress->SetRange(0, doc_.GetRecording().start + doc_.GetRecording().end);

    if (filterSwitch && !Aborted()) {
        Log(L"\tFiltering\r\n");
        ApplyFilters(progress.get());
    }

    const auto findPeak = [&](bool withLevel) {
        if (peakKnown_ || Aborted())
            return;
        Log(withLevel ? L"\tFinding Maximum Signal: " : L"\tFinding Maximum Signal\r\n");
        const int peak = doc_.FindMaxSample(progress.get());
        peakKnown_ = peak >= 0;
        if (withLevel)
            Log(Format(L"Peak = %5.1f dB\r\n", 20 * std::log10(std::max(peak, 1) / 32768.0)));
    };
    if (output.Balance) {
        findPeak(false);
        if (!Aborted()) {
            // sqrt(left sum / right sum) from the scan's sum S and difference D = right - left.
            const double s = doc_.GetLevels().GetLevelSum(), d = doc_.GetLevels().GetLevelDifference();
            if (s - d > 0 && s + d > 0) {
                Log(L"\tBalancing\r\n");
                doc_.AdjustBalance(std::sqrt((s - d) / (s + d)), false, progress.get());
                peakKnown_ = false;
            } else {
                // A silent channel has no level to match: the channels stay as they are.
                Log(L"\tBalancing skipped: one channel is silent\r\n");
            }
        }
    }
    if (output.Normalise) {
        findPeak(true);
        if (!Aborted()) {
            Log(L"\tNormalising\r\n");
            doc_.ScaleLevel(output.Gain, true, progress.get());
        }
    }
    if (output.Scale && !Aborted()) {
        Log(L"\tScaling\r\n");
        doc_.ScaleLevel(output.Gain, false, progress.get());
    }

    bool keepGoing = true;
    if (!Aborted())
        keepGoing = SaveFile(path, index, progress.get());
    progress.reset();
    doc_.GetReader().Close(true);
    doc_.DeleteContents();
    return keepGoing;
}

bool BatchRunner::SaveFile(const std::wstring &input, int index, Progress *progress) {
    const OutputOptions &output = settings_.Output;
    const std::wstring path = BuildOutputPath(input, index, output);
    Log(Format(L"\tSaving: %s\r\n", path));
    // Every encoder writes beside its final name and renames only a complete file there, so a failed
    // or aborted save leaves whatever was at the path. An output that replaces its input goes to a
    // "~~~" file of ours first, which takes the input's place once the recording is closed.
    const bool overInput = SameFile(path, input);
    const std::wstring target = overInput ? platform::ReserveTildePath(path) : path;
    const auto fail = [&] {
        if (overInput && !target.empty()) {
            RemoveQuietly(target);
            platform::OwnedFiles::Release(ToNativePath(target));
        }
        if (!doc_.GetTrackSaver().IsSaveCancelled() && !Aborted())
            Log(L"----Error Saving File----\r\n", 1);
        host_.SetAborted();
        return false;
    };
    if (target.empty())
        return fail();

    CTrackArray &tracks = doc_.GetTrackList().Tracks();
    if (tracks.GetCount() < 1)
        doc_.RebuildTrackList();
    Track &side = tracks[0];
    const int64_t dataStart = doc_.GetRecording().start;
    const int64_t dataEnd = doc_.GetRecording().start + doc_.GetRecording().end;
    bool edges = false;
    if (output.Trim) {
        int64_t first = doc_.FindSoundEdge(dataStart, 1);
        int64_t last = doc_.FindSoundEdge(dataEnd, -1);
        if (first < 0)
            first = dataStart;
        if (last < 0)
            last = dataEnd;
        side.start = std::max(first - kTrimMargin, dataStart);
        side.end = std::min(last + kTrimMargin, dataEnd);
        side.fadeIn = side.fadeOut = kTrimFade;
        edges = true;
    } else {
        side.start = dataStart;
        side.end = dataEnd;
        doc_.GetReader().CloseSourceFile();
    }

    // The levels were changed on the recording already; the save must not change them again.
    OutputOptions save = output;
    save.Normalise = save.Scale = false;
    const int made = doc_.WriteTrack(0, 1, target, !edges, !edges, save, progress);
    const bool complete = made == 1 && doc_.GetTrackSaver().IsSaveOk() &&
                          !doc_.GetTrackSaver().IsSaveCancelled() && Exists(target);
    if (!complete)
        return fail();
    if (!overInput)
        return true;
    // The recording is closed first: an output that replaces its input must not replace an open file.
    doc_.GetReader().Close(true);
    doc_.DeleteContents();
    if (!platform::RenameDurably(ToFileSystemPath(target), ToFileSystemPath(path)))
        return fail();
    platform::OwnedFiles::Release(ToNativePath(target));
    return true;
}

void BatchRunner::RemoveClicks(Progress *progress) {
    Log(L"\tRemoving Clicks\r\n");
    // The list shows what was done, as after Re-Scan All: what the repair declined leaves it.
    if (doc_.ApplyCorrections(doc_.GetRecords().Clicks(), progress))
        doc_.GetRecords().DropDeclinedCorrections(doc_.GetRecords().Clicks());
    const int repeat = settings_.Scan.ZoDidok.SuperRepeat;
    if (repeat <= 0 || Aborted())
        return;
    if (!blockRescan_) {
        Log(L"\tSuperScan passes skipped: the block re-scan is not available\r\n");
        return;
    }
    doc_.SetBlock(doc_.GetRecording().start, doc_.GetRecording().start + doc_.GetRecording().end);
    // The passes detect with the batch's sensitivity and mode, not with whatever the last interactive
    // block scan left in the document (nothing at all in a fresh one).
    const ZoDidokOptions &detector = settings_.Scan.ZoDidok;
    doc_.GetFileScan().SetBlockScanSettings(detector.Sensitivity, static_cast<int>(detector.DetectMode));
    for (int j = 1; j <= repeat && !Aborted(); ++j) {
        Log(Format(L"\tSuperScan Pass %d of %d - Detecting Clicks: ", j, repeat));
        const int found = blockRescan_(doc_, settings_.Scan, progress);
        Log(Format(L"Found %d \r\n", std::max(found, 0)));
        Log(Format(L"\tSuperScan Pass %d of %d - Removing Clicks\r\n", j, repeat));
        if (doc_.ApplyCorrections(doc_.GetRecords().Clicks(), progress))
            doc_.GetRecords().DropDeclinedCorrections(doc_.GetRecords().Clicks());
    }
    doc_.SetBlock(0, 0);
    doc_.GetLevels().ForgetPeak();
}

void BatchRunner::ApplyFilters(Progress *progress) {
    // The graphic curve is applied at the rate of the recording in hand, whatever the others' rates.
    FilterOptions filters = settings_.Filter;
    filters.SetRateInUse(doc_.GetReader().GetFormat().sampleRate);
    const bool active = filters.GetActiveFilters() != 0;
    const int treble = filters.TrebleEnabled ? filters.Treble : 0;
    if (progress) {
        if (active)
            progress->AddTask(L"\t\t" + filters.GetSummary() + L" Filter\r\n", false);
        if (treble != 0)
            progress->AddTask(treble > 0 ? L"\t\tTreble Lift\r\n" : L"\t\tTreble Cut\r\n", false);
    }
    int64_t stop = 0;
    if (active) {
        stop = doc_.ApplyNoiseFilters(filters, 1, progress);
        if (stop == 0)
            doc_.GetFilterState().SetFiltered(true);
        if (progress)
            progress->NextTask();
    }
    if (stop == 0 && treble != 0 && !Aborted()) {
        stop = doc_.ApplyTreble(treble, progress);
        if (stop == 0)
            doc_.GetFilterState().SetFiltered(true);
        if (progress)
            progress->NextTask();
    }
    doc_.GetLevels().ForgetPeak();
}

int BatchRunner::DefaultBlockRescan(CPellar3Doc &doc, ScanOptions &options, Progress *progress) {
    return doc.GetFileScan().SuperScanPass(options.ZoDidok, progress);
}
