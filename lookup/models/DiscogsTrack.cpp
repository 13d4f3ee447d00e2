#include "lookup/models/DiscogsTrack.h"

#include "foundation/Format.h"
#include "foundation/StringHelpers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace {

// "m:ss" or "h:mm:ss" in ms: each colon closes a group, the last group is seconds; other characters
// are skipped. Saturates instead of overflowing on absurd texts.
int ParseMinutesSeconds(const std::wstring &text) {
    constexpr int64_t limit = INT_MAX / 1000;
    int64_t total = 0, part = 0;
    for (wchar_t c : text) {
        if (c >= L'0' && c <= L'9')
            part = std::min<int64_t>(part * 10 + (c - L'0'), limit);
        else if (c == L':') {
            total = std::min<int64_t>(total * 60 + part, limit);
            part = 0;
        }
    }
    return static_cast<int>(std::min<int64_t>(total * 60 + part, limit) * 1000);
}

bool IsLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

bool IsCounted(const DiscogsTrack &track) {
    return track.Type == DiscogsTrackType::Track || track.Type == DiscogsTrackType::Index;
}

} // namespace

const OptionsSettingList &DiscogsTrack::GetSettingsList() {
    static const OptionsSetting settings[] = {
        {L"Position", L"position", L"", L""},
        {L"Type", L"type_", L"", DiscogsTrackType::Heading},
        {L"Artists", L"artists", L"", OptionsList<DiscogsArtist>::GetPrototypeSetting()},
        {L"Title", L"title", L"", L""},
        {L"Duration", L"duration", L"", L""},
        {L"SubTracks", L"sub_tracks", L"", OptionsList<DiscogsTrack>::GetPrototypeSetting()},
    };
    static const OptionsSettingList list(settings);
    return list;
}

DiscogsTrack::DiscogsTrack() : Options(&GetSettingsList()), subTracks_(std::make_unique<DiscogsTrackList>()) {
    SetDefaults();
}

DiscogsTrack::DiscogsTrack(const DiscogsTrack &other)
    : Options(&GetSettingsList()), subTracks_(std::make_unique<DiscogsTrackList>()) {
    *this = other;
}

DiscogsTrack::~DiscogsTrack() = default;

DiscogsTrack &DiscogsTrack::operator=(const DiscogsTrack &other) {
    if (this == &other)
        return *this;
    // The other may be one of this track's own sub-tracks: copy its sub-tracks first and replace
    // ours last, once nothing of the other is read any more.
    auto subTracks = std::make_unique<DiscogsTrackList>(*other.subTracks_);
    Options::operator=(other);
    Position = other.Position;
    Type = other.Type;
    Artists = other.Artists;
    Title = other.Title;
    Duration = other.Duration;
    Disc = other.Disc;
    Side = other.Side;
    Number = other.Number;
    SubIndex = other.SubIndex;
    DurationMs = other.DurationMs;
    subTracks_ = std::move(subTracks);
    return *this;
}

void DiscogsTrack::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetStringDefault(L"Position", Position);
    list.GetEnumDefault(L"Type", Type);
    Artists.SetDefaults();
    list.GetStringDefault(L"Title", Title);
    list.GetStringDefault(L"Duration", Duration);
    subTracks_->SetDefaults();
    ParsePosition();
}

void DiscogsTrack::Load(OptionsStore &store) {
    // Releases nest one level (an index track and its parts); a document nested without end would
    // otherwise run the stack out, one level of recursion per level of nesting.
    static thread_local int depth = 0;
    if (depth >= MaxNesting)
        throw std::runtime_error("The track list of the release is nested too deeply.");
    struct DepthGuard {
        DepthGuard() { ++depth; }
        ~DepthGuard() { --depth; }
    } guard;
    LoadString(store, L"Position", Position);
    LoadEnum(store, L"Type", Type);
    Artists.LoadItems(store.GetArray(L"artists"));
    LoadString(store, L"Title", Title);
    LoadString(store, L"Duration", Duration);
    subTracks_->LoadItems(store.GetArray(L"sub_tracks"));
    ParsePosition();
}

void DiscogsTrack::Save(OptionsStore &store, bool force) {
    SaveString(store, L"Position", Position);
    SaveEnum(store, L"Type", Type);
    if (!Artists.IsEmpty())
        Artists.SaveItems(store.GetArray(L"artists"), force);
    SaveString(store, L"Title", Title);
    SaveString(store, L"Duration", Duration);
    subTracks_->SaveItems(store.GetArray(L"sub_tracks"), force);
}

void DiscogsTrack::ParsePosition() {
    Disc = 1;
    Side = NotSided;
    Number = 1;
    SubIndex = 0;
    if (Position.empty()) {
        // An index entry without a position stands where its first sub-track stands.
        if (!subTracks_->IsEmpty()) {
            const DiscogsTrack &first = (*subTracks_)[0];
            Disc = first.Disc;
            Side = first.Side;
            Number = first.Number;
        }
    } else if (IsLetter(Position[0])) {
        // A and B are the sides of disc 1, C and D those of disc 2, and so on.
        int letter = (Position[0] >= L'a' ? Position[0] - L'a' : Position[0] - L'A');
        Disc = letter / 2 + 1;
        Side = letter % 2 == 0 ? FirstSide : SecondSide;
        std::wstring rest = Position.substr(1);
        std::wstring numberPart = rest, subPart;
        if (size_t dot = rest.find(L'.'); dot != std::wstring::npos) {
            numberPart = rest.substr(0, dot);
            subPart = rest.substr(dot + 1);
        }
        if (!numberPart.empty())
            Number = StringToInt(numberPart);
        if (!subPart.empty()) {
            wchar_t sub = subPart[0];
            // Sub-track letters are lower case; an upper-case one counts the same.
            if (sub >= L'A' && sub <= L'Z')
                sub = static_cast<wchar_t>(sub - L'A' + L'a');
            SubIndex = sub - L'a';
            Number += SubIndex;
        }
    } else {
        Number = StringToInt(Position);
    }
    if (!Duration.empty())
        DurationMs = ParseMinutesSeconds(Duration);
}

bool DiscogsTrack::IsOn(int disc, int side) const {
    return Disc == disc && (side == NotSided || side == Side);
}

void DiscogsTrack::SetDuration(int ms) {
    DurationMs = ms;
    int64_t magnitude = std::llabs(static_cast<int64_t>(ms));
    Duration = Format(L"%s%02I64d:%02I64d", ms < 0 ? L"-" : L"", magnitude / 60000, (magnitude / 1000) % 60);
}

const DiscogsTrack *DiscogsTrackList::GetHeading(int n) const {
    if (n < 1)
        return nullptr;
    for (const DiscogsTrack &track : *this)
        if (track.Type == DiscogsTrackType::Heading && --n == 0)
            return &track;
    return nullptr;
}

int DiscogsTrackList::CountTracks(int disc, int side) const {
    int count = 0;
    for (const DiscogsTrack &track : *this)
        if (IsCounted(track) && track.IsOn(disc, side))
            ++count;
    return count;
}

const DiscogsTrack *DiscogsTrackList::FindTrack(int disc, int side, int n) const {
    int wanted = n, offset = 0, previousSide = DiscogsTrack::FirstSide, ordinal = 1;
    bool firstOfSecondSide = true;
    for (const DiscogsTrack &track : *this) {
        if (!IsCounted(track) || !track.IsOn(disc, side))
            continue;
        // A second side that continues the numbering of the first (B6 after A5) shifts the number
        // looked for by where it starts.
        if (track.Side == DiscogsTrack::SecondSide && firstOfSecondSide) {
            wanted += track.Number - 1;
            firstOfSecondSide = false;
        }
        // Across both sides, the tracks of the first side come before the second side's numbers.
        if (side == DiscogsTrack::NotSided && track.Side != previousSide) {
            previousSide = track.Side;
            offset += ordinal - 1;
        }
        if (track.Number == wanted - offset)
            return &track;
        ++ordinal;
    }
    return nullptr;
}

int DiscogsTrackList::TotalDuration(int disc, int side) const {
    int64_t total = 0;
    for (const DiscogsTrack &track : *this)
        if (IsCounted(track) && track.IsOn(disc, side))
            total += track.DurationMs;
    return static_cast<int>(std::min<int64_t>(total, INT_MAX));
}
