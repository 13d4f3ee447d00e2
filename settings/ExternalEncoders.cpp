/*
 * Maintains the user's list of external encoders and fills it from a store or by searching folders
 * for known programs. Both ways admit a program only if its file can be read at that moment.
 * Searching starts from the built-in catalogue, whose rows supply the command line and extension
 * for each program found, and adds to the list without replacing what is there. Loading replaces
 * the whole list, so a search meant to extend the stored entries has to come after it.
 */
#include "settings/ExternalEncoders.h"

#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/PathHelpers.h"

#include <cstdlib>

namespace {

// Changes A to Z only and ignores the locale: 'F' (70) becomes 'f' (102), while accented letters
// must match exactly.
wchar_t LowerAscii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
}

bool EqualsNoCaseAscii(const std::wstring &a, const std::wstring &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

} // namespace

// The row order matters: DetectEncoders walks the table from the top, so programs found in one
// folder are appended in this order.
const std::vector<Encoder> &ExternalEncoders::GetBuiltInEncoders() {
    // The programs under their Linux names; those without a Linux build stay in the catalogue and
    // are simply never found.
    static const std::vector<Encoder> table = {
        {L"lame", L"--vbr-new -V2 --ta %A --tt %T --tl %L --tg %G --tn %N --add-id3v2 %IN %OUT", L"mp3"},
        {L"fastencc", L"%IN %OUT -br 160000", L"mp3"},
        {L"WM8EUTIL", L"-input %IN -output %OUT -a_setting 160_44_2", L"wma"},
        {L"faac", L"-b 160 --artist %A --title %T --album %L --genre %G --track %N  -o %OUT %IN", L"mp4"},
        {L"flac", L"-f -o %OUT -T TITLE=%T -T ALBUM=%L -T ARTIST=%A -T GENRE=%G -T TRACKNUMBER=%N %IN",
         L"flac"},
        {L"wavpack", L"-h %IN %OUT", L"wv"},
        {L"oggenc", L"-q 7 -o %OUT -t %T -l %L -a %A -G %G -N %N %IN", L"ogg"},
        {L"mpcenc",
         L"--standard --overwrite --artist %A --title %T --album %L --genre %G --track %N %IN %OUT", L"mpc"},
        {L"NeroAacEnc", L"-q 0.5 -if %IN -of %OUT", L"mp4"},
        {L"ssrc", L"--rate 44100 --bits 16 %IN %OUT", L"wav"},
        {L"ssrc_hp", L"--rate 44100 --bits 16 %IN %OUT", L"wav"},
        {L"wmcmd.vbs", L"-input %IN -output %OUT -a_setting Q100_96_2_24", L"wma"},
    };
    return table;
}

// Only the file name of path counts, whatever its folder. The result points into the static table,
// so it stays valid and the caller must not free it; it is null when no row matches.
const Encoder *ExternalEncoders::FindBuiltInEncoder(const std::wstring &path) {
    std::wstring name = GetPathFileName(path);
    for (const Encoder &encoder : GetBuiltInEncoders())
        if (EqualsNoCaseAscii(encoder.FilePath, name))
            return &encoder;
    return nullptr;
}

// The settings list is empty because the keys carry an index (Enc0, Enc1 and so on); Load and Save
// build them themselves.
ExternalEncoders::ExternalEncoders() : Options(&OptionsSettingList::GetEmpty()) {
    SetDefaults();
}

ExternalEncoders::ExternalEncoders(std::shared_ptr<OptionsStore> store)
    : Options(&OptionsSettingList::GetEmpty(), std::move(store)) {
    SetDefaults();
}

ExternalEncoders::ExternalEncoders(const ExternalEncoders &other) : Options(other) {
    *this = other;
}

ExternalEncoders &ExternalEncoders::operator=(const ExternalEncoders &other) {
    Options::operator=(other);
    encoders_ = other.encoders_;
    return *this;
}

ExternalEncoders::~ExternalEncoders() = default;

void ExternalEncoders::SetDefaults() {
    encoders_.clear();
}

void ExternalEncoders::Load(OptionsStore &store) {
    // Emptied first, so that loading twice does not double the entries.
    encoders_.clear();
    for (int i = 0; i < kMaxStored; ++i) {
        Encoder encoder;
        store.ReadString(Format(L"Enc%d", i).c_str(), encoder.FilePath, std::wstring());
        // A program that has gone is dropped; later entries close up.
        if (!Encoder::IsReadableFile(encoder.FilePath))
            continue;
        store.ReadString(Format(L"Command%d", i).c_str(), encoder.CommandString, std::wstring());
        store.ReadString(Format(L"Ext%d", i).c_str(), encoder.Extension, std::wstring());
        encoders_.push_back(encoder);
    }
}

void ExternalEncoders::Save(OptionsStore &store, bool) {
    // Goes through every slot, not just the used ones. After the list shrinks from three entries
    // to two, slot 2 must be deleted, or the next Load would bring the removed encoder back.
    for (int i = 0; i < kMaxStored; ++i) {
        std::wstring enc = Format(L"Enc%d", i);
        std::wstring command = Format(L"Command%d", i);
        std::wstring ext = Format(L"Ext%d", i);
        if (i < GetCount()) {
            const Encoder &encoder = encoders_[static_cast<size_t>(i)];
            store.WriteString(enc.c_str(), encoder.FilePath);
            store.WriteString(command.c_str(), encoder.CommandString);
            store.WriteString(ext.c_str(), encoder.Extension);
        } else {
            store.DeleteValue(enc.c_str());
            store.DeleteValue(command.c_str());
            store.DeleteValue(ext.c_str());
        }
    }
}

// The reference points into the vector: removing, loading or detecting encoders can invalidate it.
Encoder &ExternalEncoders::GetAt(int index) {
    if (index < 0 || index >= GetCount())
        throw InvalidArgException();
    return encoders_[static_cast<size_t>(index)];
}

const Encoder &ExternalEncoders::GetAt(int index) const {
    if (index < 0 || index >= GetCount())
        throw InvalidArgException();
    return encoders_[static_cast<size_t>(index)];
}

void ExternalEncoders::RemoveAt(int index) {
    if (index < 0 || index >= GetCount())
        throw InvalidArgException();
    // Entries behind the removed one move down by one, so indexes held elsewhere may then mean
    // another encoder.
    encoders_.erase(encoders_.begin() + index);
}

void ExternalEncoders::DetectEncoders(const std::wstring &folder) {
    for (const Encoder &builtIn : GetBuiltInEncoders()) {
        std::wstring path = JoinPath(folder, builtIn.FilePath);
        if (!Encoder::IsReadableFile(path))
            continue;
        bool listed = false;
        // Compares file names without folders, and sees entries added earlier in the same search.
        // An encoder the user already has under another folder therefore keeps its path and
        // parameters.
        for (const Encoder &encoder : encoders_)
            if (EqualsNoCaseAscii(builtIn.FilePath, GetPathFileName(encoder.FilePath)))
                listed = true;
        if (!listed)
            encoders_.emplace_back(path, builtIn.CommandString, builtIn.Extension);
    }
}

// Folders are searched from left to right, and the first one holding a program wins, because
// DetectEncoders skips names already listed.
void ExternalEncoders::DetectEncodersOnPath(const std::wstring &searchPath) {
    size_t start = 0;
    // For "/a::/b" the pieces start at 0, 3 and 4: "/a" is searched, the empty piece is skipped,
    // "/b" is searched, and start becomes 7, past the size of 6, which ends the loop.
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(L':', start);
        if (end == std::wstring::npos)
            end = searchPath.size();
        if (end > start)
            DetectEncoders(searchPath.substr(start, end - start));
        start = end + 1;
    }
}

void ExternalEncoders::DetectEncodersOnPath() {
    const char *path = std::getenv("PATH");
    // With PATH unset the list stays as it is.
    if (path)
        DetectEncodersOnPath(codepage::FromUtf8(path));
}
