#pragma once
// The opening of a recording into the cleared document: the reader's input and working copy, the
// free-space and length checks, the recording laid out, the published format; and the commands that
// open files ("Open...", "Merge Open...", "Record New Wave File...") with their dialogs.
//
// The document's clearing, save prompt, scan and session restore stay the document's; the opener
// reaches them through it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CPellar3Doc;
class DocumentPrompts;
struct Recording;

// A session file by its name: ".ses", or ".bak", the copy of the previous session that auto-save keeps
// (ASCII letters in any case).
bool IsSessionPath(std::wstring_view path);

class FileOpener {
public:
    // What the opening reaches of the rest of the document beyond its public members.
    struct Context {
        CPellar3Doc &doc;
        Recording &recording;
        std::function<DocumentPrompts *()> prompts;
        // "Re-Scan All" of the opened recording; true when it ran to the end.
        std::function<bool()> rescanAll;
        // The restore of a session file.
        std::function<bool(const std::wstring &)> openSessionFile;
    };

    explicit FileOpener(Context context);
    FileOpener(const FileOpener &) = delete;
    FileOpener &operator=(const FileOpener &) = delete;

    // Loads an audio file into the cleared document; false (with the reason shown) when it cannot be
    // processed.
    bool OpenAudioFile(const std::wstring &path);
    // Clearing, OpenAudioFile, and on success the whole-file scan.
    bool OpenFileAndScan(const std::wstring &path);
    // The open of the recent-file list, the command line and dropped files: by the path's type.
    bool OnOpenDocument(const std::wstring &path);
    // True when the folder of the path has room for bytes; else says so.
    bool CheckFreeSpace(const std::wstring &path, int64_t bytes);
    // Refuses a recording whose sample data or positions go beyond what can be processed; the
    // message is shown.
    bool CheckLengthLimit(int64_t dataBytes, int bitsPerSample, int64_t lastPosition);
    // Shows the reader's error and closes it; false.
    bool ShowReaderError();

    void OnFileOpen();
    void OnMergeOpen();
    // Never records over the recording that was open; an existing file is replaced only by a
    // complete recording.
    void OnRecordNewWaveFile();

private:
    CPellar3Doc &Doc() const { return c_.doc; }
    // Opens into the cleared document and scans; a failed open clears it again.
    bool OpenClearedAndScan(const std::wstring &path);

    Context c_;
};
