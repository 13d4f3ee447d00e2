#pragma once
// The batch loop without its window: every listed recording is opened in the one document, scanned,
// repaired, filtered, balanced, normalised or scaled, optionally trimmed, and saved as one file beside
// it (or in the chosen folder), with a line in the host's log for every step. The batch dialog is its
// host in the program; tests drive it headless.
#include "settings/ProcessingOptions.h"

#include <memory>
#include <string>
#include <vector>

class CPellar3Doc;
class Progress;

// What the loop needs from whoever shows it.
class BatchHost {
public:
    virtual ~BatchHost() = default;
    // Appends text to the log (no line end added), red when error is 1.
    virtual void AppendLog(const std::wstring &text, int error) = 0;
    // Lets waiting events run between steps.
    virtual void PumpMessages() {}
    // The progress of one file's steps (bar, task lines, abort); null is allowed.
    virtual std::unique_ptr<Progress> CreateProgress() = 0;
    // The abort flag: set by the user's Abort or by the loop itself after a save error.
    virtual bool IsAborted() const = 0;
    virtual void SetAborted() = 0;
};

// The block re-scan of the super-scan passes lives with the block-scan work; until it is wired the
// loop runs no super-scan pass and says so in the log. Returns the clicks found, or -1 when the
// re-scan is not available.
using BatchBlockRescan = int (*)(CPellar3Doc &doc, ScanOptions &options, Progress *progress);

class BatchRunner {
public:
    // The trim margin and the fades, in document positions (4 per frame): 44000 and 4400 frames.
    static constexpr int64_t kTrimMargin = 176000;
    static constexpr int kTrimFade = 17600;

    // settings: the batch group (its scan, filter and output settings are the ones used).
    BatchRunner(CPellar3Doc &doc, const ProcessingOptions &settings, BatchHost &host);

    // Runs every file in the given order (the list's order, which numbers the outputs). Returns true
    // when the loop ran to its end, false when it was aborted.
    [[nodiscard]] bool Run(const std::vector<std::wstring> &files);

    // The output path of the index-th (1-based) listed file, before the "~~~" of an output that
    // would replace its input.
    static std::wstring BuildOutputPath(const std::wstring &input, int index, const OutputOptions &output);

    void SetBlockRescan(BatchBlockRescan rescan) { blockRescan_ = rescan; }

    // The "Filter" box: the batch filter settings run only while it is ticked.
    bool filterSwitch = false;

    // The parts of the loop, public for the dialog's own use and for tests.
    void RemoveClicks(Progress *progress);
    void ApplyFilters(Progress *progress);

private:
    // One file; false when the batch must stop.
    [[nodiscard]] bool ProcessFile(const std::wstring &path, int index);
    [[nodiscard]] bool SaveFile(const std::wstring &input, int index, Progress *progress);
    void Log(const std::wstring &text, int error = 0) { host_.AppendLog(text, error); }
    bool Aborted() const { return host_.IsAborted(); }

    CPellar3Doc &doc_;
    ProcessingOptions settings_;
    BatchHost &host_;
    BatchBlockRescan blockRescan_ = &DefaultBlockRescan;
    static int DefaultBlockRescan(CPellar3Doc &doc, ScanOptions &options, Progress *progress);
    // The document's peak is known for the current file.
    bool peakKnown_ = false;
};
