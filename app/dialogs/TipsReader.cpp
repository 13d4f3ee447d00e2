/*
 * Serves tips from a text file in a circle, carrying on where the last run stopped. The
 * constructor seeks to the saved offset, NextTip moves the file position along, and the destructor
 * stores where it ended. The file position is thus the sole record of progress, and anything else
 * that moved it would change the next tip.
 */
#include "app/dialogs/TipsReader.h"

#include "foundation/CodePage.h"
#include "platform/Registry.h"

#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
constexpr const wchar_t *kSection = L"Tip";
constexpr const wchar_t *kTroubleReading = L"Trouble reading the tips file";

bool IsCommentLine(const char *line) {
    return line[0] == ' ' || line[0] == '\t' || line[0] == '\n' || line[0] == '\r' || line[0] == ';' ||
           line[0] == '\0';
}
} // namespace

std::wstring TipsReader::CreationStamp(const std::filesystem::path &file) {
    struct statx info {};
    time_t when = 0;
    // Not every file system records a creation time; the mask tells, and the modification time
    // stands in. If statx fails, the stamp is that of time 0.
    if (statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) == 0)
        when = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
    char text[32] = {};
    struct tm local {};
    localtime_r(&when, &local);
    std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &local);
    return codepage::FromUtf8(text);
}

TipsReader::TipsReader(std::shared_ptr<platform::Registry> registry, const std::filesystem::path &file)
    : registry_(std::move(registry)) {
    long position = registry_->GetInt(kSection, L"FilePos", 0);
    file_ = std::fopen(file.c_str(), "r");
    // With no file open, NextTip returns nothing and the destructor leaves the saved offset alone.
    if (!file_)
        return;
    const std::wstring stamp = CreationStamp(file);
    // An offset into a different file could land in the middle of a line, so a changed stamp
    // restarts at 0.
    if (stamp != registry_->GetString(kSection, L"TimeStamp", L"")) {
        registry_->WriteString(kSection, L"TimeStamp", stamp);
        position = 0;
    }
    if (std::fseek(file_, position, SEEK_SET) != 0)
        error_ = kTroubleReading;
}

TipsReader::~TipsReader() {
    if (!file_)
        return;
    registry_->WriteInt(kSection, L"FilePos", static_cast<int>(std::ftell(file_)));
    std::fclose(file_);
}

std::wstring TipsReader::NextTip() {
    if (!file_ || empty_)
        return {};
    bool wrapped = false;
    std::string tip;
    char piece[1000];
    for (;;) {
        if (!std::fgets(piece, sizeof piece, file_)) {
            // Round the file once; a file without a single tip line would go on for ever.
            if (wrapped) {
                empty_ = true;
                return {};
            }
            wrapped = true;
            // Seeking also clears the end-of-file state, so fgets can read again. Tips that lie
            // before the starting offset are found on this second pass.
            if (std::fseek(file_, 0, SEEK_SET) != 0) {
                error_ = kTroubleReading;
                return {};
            }
            continue;
        }
        // A piece holds at most 999 characters. Without the skipping below, the tail of a longer
        // comment would be taken for a tip.
        if (IsCommentLine(piece)) {
            // The rest of a long comment line is skipped with it.
            while (std::strchr(piece, '\n') == nullptr && std::fgets(piece, sizeof piece, file_)) {
            }
            continue;
        }
        tip = piece;
        // Joins a long tip until its line end or the end of the file. back() has a character to
        // look at because IsCommentLine has already turned away empty pieces.
        while (tip.back() != '\n' && std::fgets(piece, sizeof piece, file_))
            tip += piece;
        // Converted after joining, as a multi-byte character may be split between two pieces.
        return codepage::FromUtf8(tip);
    }
}
