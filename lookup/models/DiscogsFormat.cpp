/*
 * Keeps one format entry of a release and derives the medium, kind, channels and compilation flag
 * from a list of them. The derivations match names and descriptions against the enumeration
 * tables, so a text that a table does not hold is passed over. Entries are examined in list order,
 * which decides the result when several would match.
 */
#include "lookup/models/DiscogsFormat.h"

#include "foundation/CodePage.h"

namespace {

// The value of a name in an enumeration's table, compared without regard to case.
template <class E> bool FindName(const std::wstring &name, int &value) {
    // The converted string is a temporary that lives until the end of this statement, so the
    // pointer stays valid during the lookup. Callers read value only after a true result.
    return EnumNameTable<E>::Get().FindValue(codepage::ToAnsi(name).c_str(), value);
}

} // namespace

const OptionsSettingList &DiscogsFormat::GetSettingsList() {
    static const OptionsSetting settings[] = {
        {L"Name", L"name", L"", L"Vinyl"},
        {L"Quantity", L"qty", L"", L"1"},
        {L"Descriptions", L"descriptions", L"", L""},
        {L"Text", L"text", L"", L""},
    };
    static const OptionsSettingList list(settings);
    return list;
}

DiscogsFormat::DiscogsFormat() : Options(&GetSettingsList()) {
    SetDefaults();
}

DiscogsFormat::DiscogsFormat(const DiscogsFormat &other) : Options(&GetSettingsList()) {
    *this = other;
}

DiscogsFormat &DiscogsFormat::operator=(const DiscogsFormat &other) {
    Options::operator=(other);
    Name = other.Name;
    Quantity = other.Quantity;
    Descriptions = other.Descriptions;
    Text = other.Text;
    return *this;
}

void DiscogsFormat::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetStringDefault(L"Name", Name);
    list.GetStringDefault(L"Quantity", Quantity);
    // Cleared directly, unlike the text fields, whose defaults come from the table.
    Descriptions.clear();
    list.GetStringDefault(L"Text", Text);
}

void DiscogsFormat::Load(OptionsStore &store) {
    LoadString(store, L"Name", Name);
    LoadString(store, L"Quantity", Quantity);
    LoadStringList(store, L"Descriptions", Descriptions);
    LoadString(store, L"Text", Text);
}

void DiscogsFormat::Save(OptionsStore &store, bool) {
    SaveString(store, L"Name", Name);
    SaveString(store, L"Quantity", Quantity);
    SaveStringList(store, L"Descriptions", Descriptions);
    SaveString(store, L"Text", Text);
}

// Two passes, so that a real medium anywhere in the list wins over a size name before it: "LP"
// followed by "CD" gives CD, while "LP" alone gives Vinyl.
ReleaseFormat DiscogsFormatList::GetFormat() const {
    for (const DiscogsFormat &format : *this) {
        int value;
        if (!format.Name.empty() && FindName<ReleaseFormat>(format.Name, value))
            return static_cast<ReleaseFormat>(value);
    }
    // A format named after a record size or kind is a record.
    for (const DiscogsFormat &format : *this) {
        int value;
        if (format.Name.empty() || !FindName<FormatDescription>(format.Name, value))
            continue;
        auto description = static_cast<FormatDescription>(value);
        if (description == FormatDescription::LP || description == FormatDescription::TwelveInch ||
            description == FormatDescription::SevenInch)
            return ReleaseFormat::Vinyl;
        // The first name the table knows settles the matter: "Single" says nothing about the
        // medium and ends the search with None.
        return ReleaseFormat::None;
    }
    return ReleaseFormat::None;
}

// Within an entry the first known description decides, and the first entry that has one decides
// for the list. In ["Album", "LP", "Mono"], "Album" is not in the FormatDescription table, so "LP"
// gives Album.
ReleaseKind DiscogsFormatList::GetKind() const {
    for (const DiscogsFormat &format : *this) {
        ReleaseKind kind = ReleaseKind::None;
        for (const std::wstring &description : format.Descriptions) {
            int value;
            if (!FindName<FormatDescription>(description, value))
                continue;
            switch (static_cast<FormatDescription>(value)) {
            case FormatDescription::LP:
                kind = ReleaseKind::Album;
                break;
            case FormatDescription::Single:
            case FormatDescription::SevenInch:
                kind = ReleaseKind::Single;
                break;
            case FormatDescription::TwelveInch:
                kind = ReleaseKind::TwelveInch;
                break;
            }
            // Leaves the loop over the descriptions; the breaks above leave only the switch.
            break;
        }
        if (kind != ReleaseKind::None)
            return kind;
    }
    return ReleaseKind::None;
}

// Returns an int because the bits can combine to a value without an enumerator. "Mono" in one
// entry and "Stereo" in another give 1 | 2 = 3, the value of Mixed.
int DiscogsFormatList::GetChannelFlags() const {
    int flags = 0;
    for (const DiscogsFormat &format : *this)
        for (const std::wstring &description : format.Descriptions) {
            int value;
            if (FindName<ReleaseChannels>(description, value))
                flags |= value;
        }
    return flags;
}

// Case matters here, unlike in the table lookups.
bool DiscogsFormatList::IsCompilation() const {
    for (const DiscogsFormat &format : *this)
        for (const std::wstring &description : format.Descriptions)
            if (description == L"Compilation")
                return true;
    return false;
}
