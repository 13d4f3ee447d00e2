#pragma once
// Session files: the whole edit state of a recording written to and read back from the archive form,
// the session commands, auto-save with its backup, and the values a session keeps as read so that
// writing it again gives the same file.
//
// A session holds something of nearly every area of the document, so the store reaches the document
// through its public calls and part accessors; the few steps that are the document's own come through
// the context.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ArchiveHelper;
class CPellar3Doc;
class DocumentPrompts;
class Progress;
class ScanOptions;

class SessionStore {
public:
    // What the session reaches of the document beyond its public calls.
    struct Context {
        CPellar3Doc &doc;
        std::function<DocumentPrompts *()> prompts;
        // The scan settings, whose hiss passes follow a restored session (null: none).
        std::function<ScanOptions *()> scanOptions;
        // The position just past the last frame of the data.
        std::function<int64_t()> dataEnd;
        std::function<void()> showReaderError;
        // The originals over the length (0xFFFFFFFF: the whole file), the corrections applied again on
        // request, the corrected joins rebuilt.
        std::function<void(int64_t, bool, Progress *)> recoverUnfiltered;
        std::function<void()> markScanned;
        // A document that only holds the records of a session being read: it neither loads the
        // settings nor publishes a sample format, so the open document keeps what it shows and holds.
        std::function<std::unique_ptr<CPellar3Doc>()> scratch;
    };

    explicit SessionStore(Context context) : c_(std::move(context)) {}
    SessionStore(const SessionStore &) = delete;
    SessionStore &operator=(const SessionStore &) = delete;

    // Where the session of the document is written (empty: nowhere yet).
    const std::wstring &GetPath() const { return path_; }
    void SetPath(const std::wstring &path) { path_ = path; }
    bool FileExists() const;

    // The session of the document; older forms only for tests of the reader.
    [[nodiscard]] std::vector<uint8_t> WriteBytes(int flags = 0xFF8);
    // Writes the session beside the path and renames it into place; the path becomes the session path.
    [[nodiscard]] bool WriteFile(const std::wstring &path);
    // Restores a session file; a damaged one is refused with the document unchanged.
    [[nodiscard]] bool Open(const std::wstring &path);
    // Reads a session's records into the document without opening its recording; false (said why)
    // when it is newer or damaged. input takes the recording's stored path.
    [[nodiscard]] bool ReadRecords(const std::vector<uint8_t> &bytes, const std::wstring &path,
                                   std::wstring &input);
    // The text "Session File Properties..." shows for a session file; false (said why) when unreadable.
    [[nodiscard]] bool ReadProperties(const std::wstring &path, std::wstring &text);
    // Finds the recording a session names: beside the session, under the session's name, or where it
    // was; path becomes the one found.
    [[nodiscard]] bool LocateWaveFile(std::wstring &path, const std::wstring &sessionPath);

    // Auto-save with backup: 1 saved or nothing to save, 0 skipped or failed. Skipped while the click
    // view plays, a progress display runs or a batch runs.
    [[nodiscard]] int AutoSave();
    // The document's "Save Session..." (to the session path) and "Save Session As ..." (after asking for
    // one); true when written.
    [[nodiscard]] bool SaveToSessionPath();
    [[nodiscard]] bool AskPathAndSave();
    // "Session File Properties...": asks for a session and shows what it holds.
    void OnProperties();

private:
    // Sections 1 to 11 of a session, as the archive's flags allow, in either direction; quiet: no
    // message about a changed fade type.
    void SerializeSections(ArchiveHelper &ar, bool quiet);
    // The bytes of a session file; false (said) when it cannot be read.
    [[nodiscard]] bool ReadFileBytes(const std::wstring &path, std::vector<uint8_t> &bytes);
    // Reads the whole session into a scratch document (into, when given); false (said why) when it
    // is newer or damaged.
    [[nodiscard]] bool CheckBytes(const std::vector<uint8_t> &bytes, const std::wstring &path,
                                  std::wstring &input, int &state, CPellar3Doc *into);
    void DropRecordsOutsideRecording();
    void TakeAppliedFiltersIntoSettings();
    // The rest of a restore: the working copy from the originals, corrections, filters, cut joins.
    [[nodiscard]] bool RestoreWorkingCopy(const std::wstring &path, int state);
    void SetTitle(const std::wstring &path);

    Context c_;
    std::wstring path_;
    // The processing state an auto-save interrupts (-1: none runs).
    int stateUnderAutoSave_ = -1;
    // Values kept as read so that writing again gives the same file.
    int displayWord_ = 0;
    int storedIndex_ = 0;
    int flags_ = 0;
};
