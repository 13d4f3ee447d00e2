#pragma once
// The questions the document's commands put to the user beyond plain message boxes (which go through
// foundation/Prompt.h): file dialogs, the unsaved-corrections question and the dialogs the file
// commands run. The GUI implements it; tests answer it.
#include "settings/OutputOptions.h"

#include <string>
#include <vector>

class AlbumInfo;
class CTrackArray;
class File;
class RecordOptions;
struct BlockScanRequest;

// The buttons of the unsaved-corrections question.
enum SaveModifiedAnswer : int {
    SaveModifiedDoNotSave = 1,
    SaveModifiedCancel = 2,
    SaveModifiedSaveSession = 1044,
    SaveModifiedSaveWaveFiles = 1045,
};

// What the merge dialog hands back.
struct MergeRequest {
    std::vector<std::wstring> inputs;
    std::wstring output;
    bool asTracks = false;
    bool deleteInputs = false;
};

// How the record dialog ended.
struct RecordResult {
    // Audio was written to the file.
    bool recorded = false;
    // The dialog was left through "Scan No&w".
    bool scanNow = false;
};

// What the save-tracks dialog hands back: the tracks chosen (indexes 1..n, in order), for each its
// number for tags and texts (0: the album's start track) and full output path, the output folder
// and the output settings.
struct SaveTracksRequest {
    std::vector<int> tracks;
    std::vector<int> numbers;
    std::vector<std::wstring> paths;
    std::wstring folder;
    OutputOptions output;
};

class DocumentPrompts {
public:
    virtual ~DocumentPrompts() = default;

    // "Open... Select Wave File to Process": the open-file dialog over the audio and session types,
    // starting in the folder. False when it ended without a path; errorCode is then the dialog's
    // failure code (0 when the user cancelled).
    [[nodiscard]] virtual bool AskOpenPath(const std::wstring &folder, std::wstring &path,
                                           int &errorCode) = 0;
    // "Record a New File... Enter a File Name": a save dialog for "Wave Files" (extension "wav"),
    // starting in the folder. The caller asks before replacing an existing file.
    [[nodiscard]] virtual bool AskRecordPath(const std::wstring &folder, std::wstring &path) = 0;
    // "Your waveform corrections have not been saved.": one of SaveModifiedAnswer.
    [[nodiscard]] virtual int AskSaveModified() = 0;

    // The merge dialog, its "as tracks" choice starting at asTracks; false on Cancel.
    [[nodiscard]] virtual bool RunMergeDialog(bool asTracks, MergeRequest &request) = 0;
    // The record dialog over the recording settings, writing the WAVE file into the open file.
    virtual RecordResult RunRecordDialog(RecordOptions &options, File &file) = 0;
    // The scan options dialog; false on Cancel.
    [[nodiscard]] virtual bool RunScanOptionsDialog() = 0;
    // The block scan dialog over the request; false on Cancel.
    [[nodiscard]] virtual bool RunBlockScanDialog(BlockScanRequest &) { return false; }
    // The save-tracks dialog over the document's tracks; false on Cancel.
    [[nodiscard]] virtual bool RunSaveTracksDialog(SaveTracksRequest &) { return false; }
    // The overwrite confirmation over the list of outputs ("* " existing, "   " new); false on Cancel.
    [[nodiscard]] virtual bool ConfirmOverwrite(const std::wstring &) { return false; }
    // "Wave File not Found in Original Location... Locate File to Proceed": an open dialog proposing
    // the stored file name; false on Cancel.
    [[nodiscard]] virtual bool AskLocateWaveFile(const std::wstring &, std::wstring &) { return false; }
    // "Save Session As ...": a save dialog for session files proposing a path; false on Cancel.
    [[nodiscard]] virtual bool AskSessionPath(const std::wstring &, std::wstring &) { return false; }
    // "Read Session File Properties": an open dialog for session files; false on Cancel.
    [[nodiscard]] virtual bool AskSessionPropertiesPath(std::wstring &) { return false; }
    // The status dialog with a text and a caption.
    virtual void ShowStatus(const std::wstring &, const std::wstring &) {}
    // The album import at the end of an interactive scan with track splitting on: the tracks found
    // are matched to the recording's album, which a search may find when allowSearch. Whoever
    // answers decides whether anyone is there to answer its dialogs; nothing by default. True when
    // an album was matched (the album record and the tracks may have changed).
    virtual bool ImportAlbumAfterScan(AlbumInfo &, CTrackArray &, bool /*allowSearch*/,
                                      const std::wstring & /*recordingPath*/) {
        return false;
    }
};
