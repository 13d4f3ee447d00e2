#pragma once
// The enumerations of the Discogs release records, with the names the JSON documents use for them.
#include "settings/EnumNameTable.h"

enum class DiscogsReleaseStatus : int { Accepted = 0 };
enum class DiscogsTrackType : int { Heading = 0, Track = 1, Index = 2 };
// Also the format field of a search result and its combo box.
enum class ReleaseFormat : int { None = 0, CD, Vinyl, Cassette, Shellac, Acetate, VHS, Betamax };
enum class ReleaseKind : int { None = 0, Album, Single, EP, TwelveInch };
// Combined as bits: Mono | Stereo is Mixed.
enum class ReleaseChannels : int { None = 0, Mono = 1, Stereo = 2, Mixed = 3, Quadraphonic = 4 };
enum class FormatDescription : int { LP = 1, Single = 3, TwelveInch = 4, SevenInch = 5 };

template <> const EnumNameTable<DiscogsReleaseStatus> &EnumNameTable<DiscogsReleaseStatus>::Get();
template <> const EnumNameTable<DiscogsTrackType> &EnumNameTable<DiscogsTrackType>::Get();
template <> const EnumNameTable<ReleaseFormat> &EnumNameTable<ReleaseFormat>::Get();
template <> const EnumNameTable<ReleaseKind> &EnumNameTable<ReleaseKind>::Get();
template <> const EnumNameTable<ReleaseChannels> &EnumNameTable<ReleaseChannels>::Get();
template <> const EnumNameTable<FormatDescription> &EnumNameTable<FormatDescription>::Get();
