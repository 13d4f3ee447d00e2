/*
 * Supplies the tables that tie enumeration values to their text names, one specialisation of Get
 * for each enumeration, each building its table once on first use. The numbers have to agree with
 * the enumerators, because callers cast a value found here straight to the enumeration.
 */
#include "lookup/models/DiscogsEnums.h"

template <> const EnumNameTable<DiscogsReleaseStatus> &EnumNameTable<DiscogsReleaseStatus>::Get() {
    static const EnumNameTable table{{0, "Accepted"}};
    return table;
}

template <> const EnumNameTable<DiscogsTrackType> &EnumNameTable<DiscogsTrackType>::Get() {
    static const EnumNameTable table{{0, "heading"}, {1, "track"}, {2, "index"}};
    return table;
}

template <> const EnumNameTable<ReleaseFormat> &EnumNameTable<ReleaseFormat>::Get() {
    static const EnumNameTable table{{0, ""},        {1, "CD"},      {2, "Vinyl"}, {3, "Cassette"},
                                     {4, "Shellac"}, {5, "Acetate"}, {6, "VHS"},   {7, "Betamax"}};
    return table;
}

template <> const EnumNameTable<ReleaseKind> &EnumNameTable<ReleaseKind>::Get() {
    static const EnumNameTable table{{0, ""}, {1, "Album"}, {2, "Single"}, {3, "EP"}, {4, "12\""}};
    return table;
}

// Mixed is 3 because Mono is 1 and Stereo is 2. Other combinations, such as 1 | 4 = 5, have no
// name here.
template <> const EnumNameTable<ReleaseChannels> &EnumNameTable<ReleaseChannels>::Get() {
    static const EnumNameTable table{{0, ""}, {1, "Mono"}, {2, "Stereo"}, {3, "Mixed"}, {4, "Quadraphonic"}};
    return table;
}

// The values are not consecutive: 2 is not used.
template <> const EnumNameTable<FormatDescription> &EnumNameTable<FormatDescription>::Get() {
    static const EnumNameTable table{{1, "LP"}, {3, "Single"}, {4, "12\""}, {5, "7\""}};
    return table;
}
