// Writes the seeds of the harnesses whose inputs are this program's own file forms (archives, settings
// files, tags, the Discogs model) into <folder>/<Harness>/. scripts/make-fuzz-corpus.sh runs it and
// adds the audio and picture seeds made by the format tools.
#include "audio/codecs/AudioEncoderWave.h"
#include "audio/metadata/AlbumInfo.h"
#include "audio/metadata/Metadata.h"
#include "bench/BenchSettings.h"
#include "document/CPellar3Doc.h"
#include "foundation/Archive.h"
#include "foundation/ArchiveHelper.h"
#include "records/CTrackArray.h"
#include "records/ClickArray.h"
#include "records/SessionFlags.h"
#include "records/Track.h"
#include "settings/QuorvaneOptions.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Set once by main before any writer runs. Put, Settings and OwnWave build their paths from it, so
// calling them earlier would write relative to the current folder.
std::filesystem::path root;

// Creates the harness folder on demand, so callers need no set-up of their own. Truncation makes a
// second run replace a seed of the same name instead of appending to it.
void Put(const std::string &harness, const std::string &name, const Bytes &bytes) {
    std::filesystem::create_directories(root / harness);
    std::ofstream out(root / harness / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void PutText(const std::string &harness, const std::string &name, const std::string &text) {
    Put(harness, name, Bytes(text.begin(), text.end()));
}

Bytes ReadAll(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Appends the value lowest byte first, whatever the byte order of the host: 2000 (0x7D0) becomes
// D0 07 00 00.
void Le32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The smallest PNG header the picture reader takes: signature and IHDR of a 4 x 3 RGB picture.
Bytes TinyPng() {
    // PNG numbers are big-endian, so the chunk length 13, the width 4 and the height 3 each have
    // their significant byte last. The 8 and 2 after them are the bit depth and the colour type
    // for RGB.
    return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,   0,   0,   4,
            0,    0,   0,   3,   8,    2,    0,    0,    0, 0, 0, 0,  0,   0,   0,   0,   'I', 'E', 'N', 'D'};
}

// Album texts (one of them beyond Windows-1252) and a cover.
void FillAlbum(AlbumInfo &album) {
    album.albumTitle = L"Album";
    album.albumArtist = L"\u0391\u03c1\u03c7\u03ae \u00e9\u20ac";
    album.year = L"1969";
    album.comment = L"Side one";
    // The two TinyPng() calls make two separate vectors of equal content. The one that data()
    // points into lives until the end of the full statement, so the pointer holds for the whole
    // SetData call.
    album.cover.SetData(TinyPng().data(), static_cast<uint32_t>(TinyPng().size()));
}

// Works for any type whose Serialize takes an ArchiveHelper. The header with the flags goes in
// ahead of the record, and the same record can be stored again under other flags to get a seed of
// another layout.
template <class Record> Bytes Store(Record &record, int flags) {
    Archive archive;
    ArchiveHelper ar(archive);
    ar.WriteHeader(L"seed", flags, 0);
    record.Serialize(ar);
    return archive.GetBuffer();
}

// Builds one set of records and stores it under three flag values, so the seeds of a harness
// differ by layout and not by content.
void Archives() {
    ClickArray clicks;
    clicks.Add(Click(0, -1, 0));
    clicks.Add(Click(4000, 12, 1, 3));
    clicks.Add(Click(9000, 40, 2, 1));
    clicks.Add(Click(1 << 20, -1, 0));
    CTrackArray tracks;
    AlbumInfo album(tracks);
    FillAlbum(album);
    // 4 * 44100 = 176400 bytes is one second of 16-bit stereo at 44.1 kHz, so the list spans 60
    // seconds and the track added next covers seconds 30 to 60. The album already has its texts
    // when Reset is handed it.
    tracks.Reset(0, 4 * 44100 * 60, 4 * 44100, album, false);
    Track &second = tracks.AddUntitledTrack(tracks.SnapStart(4 * 44100 * 30), tracks.SnapEnd(4 * 44100 * 60));
    second.title = L"\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1";
    second.fadeIn = 100;
    // The casts give the list a single element type, which a braced list in a range-for needs. The
    // value ends up in the file name, as in clicks-flags0.bin, which keeps the three forms apart.
    for (int flags : {0, int(SessionFlagOldTrackLayout), int(SessionFlagsCurrent)}) {
        const std::string suffix = "-flags" + std::to_string(flags) + ".bin";
        Put("ClickArray", "clicks" + suffix, Store(clicks, flags));
        Put("TrackArray", "tracks" + suffix, Store(tracks, flags));
        Put("AlbumInfo", "album" + suffix, Store(album, flags));
    }
}

// Whole session files: corrections, tracks, a cut block, the applied filters, in the current form and
// in a few older ones.
void Sessions() {
    BenchSettings settings;
    CPellar3Doc doc(settings);
    // The records are changed through references into the document, so WriteBytes at the end
    // writes these very objects.
    ClickArray &clicks = doc.GetRecords().Clicks();
    clicks.Add(Click(4000, 12, 1, 3));
    clicks.Add(Click(9000, 40, 2, 1));
    clicks.Add(Click(12000, 5, ClickTypeCue));
    CTrackArray &tracks = doc.GetTrackList().Tracks();
    // No recording is opened here, so the bounds are given by hand: 60 seconds at 176400 bytes
    // each.
    tracks.Reset(0, 4 * 44100 * 60, 4 * 44100, doc.GetReader().GetMetadata(), false);
    tracks.AddUntitledTrack(tracks.SnapStart(4 * 44100 * 30), tracks.SnapEnd(4 * 44100 * 60)).title =
        L"\u039a\u03b1\u03bb\u03b7";
    // Seconds 10 to 12, which are bytes 1764000 to 2116800. Both are whole multiples of 2352 (750
    // and 900 times).
    doc.GetCuts().BlocksForChange().emplace_back(4 * 44100 * 10, 4 * 44100 * 12, 2352);
    doc.GetFilterState().Applied().rumble = true;
    doc.GetFilterState().Applied().treble = -2;
    doc.GetFilterState().Applied().graphicProfileName = L"Flat";
    // Three header forms of the same document: all current sections, only the applied filters and
    // the cut blocks, and the current set without record versions.
    for (int flags : {int(SessionFlagsCurrent), int(SessionFlagAppliedFilters | SessionFlagCutBlocks),
                      int(SessionFlagsCurrent & ~SessionFlagRecordVersions)})
        Put("SessionFile", "session-flags" + std::to_string(flags) + ".ses",
            doc.GetSessionStore().WriteBytes(flags));
}

void Settings() {
    const std::filesystem::path json = root / "JsonSettings" / "defaults.json";
    // SaveSettingsFile is given a path and does not go through Put, so the folder has to be made
    // here first.
    std::filesystem::create_directories(json.parent_path());
    QuorvaneOptions defaults;
    defaults.SaveSettingsFile(json.wstring());
    // A sparse counterpart to the full defaults: a section that is null, and a list item with
    // nothing but a name.
    PutText("JsonSettings", "small.json",
            R"({"Global": {"Language": 0}, "Track": null, "Filters": {"Items": [{"Name": "x"}]}})");

    // Written by hand, item by item. Each count must equal the number of values that follow it: 3
    // strings, of which the middle one is ANSI, then 5 integers, ending with the largest 32-bit
    // value.
    Archive archive;
    archive.WriteCount(3);
    archive.WriteString(L"C:\\Music");
    archive.WriteAnsiString("output");
    archive.WriteString(L"");
    archive.WriteCount(5);
    for (uint32_t v : {1u, 0u, 9999912u, 44100u, 0xFFFFFFFFu})
        archive.WriteUInt32(v);
    Put("LegacySettings", "settings.config", archive.GetBuffer());
}

void Discogs() {
    // The raw string needs its json delimiter because names such as "The Band (2)" contain a
    // parenthesis followed by a quote, which would end a plain raw string. The track list mixes
    // headings, an index with sub-tracks, and a track with its own artist.
    PutText("DiscogsRelease", "release.json", R"json({
    "id": 1234, "status": "Accepted", "year": 1969, "title": "Side by Side",
    "artists": [{"name": "The Band (2)", "id": 7, "join": "&"}, {"name": "Singer", "anv": "S."}],
    "format_quantity": 2, "notes": "Recorded live.",
    "formats": [{"name": "Vinyl", "qty": "2", "descriptions": ["LP", "Album", "Mono"]}],
    "genres": ["Jazz"], "styles": ["Bop"],
    "images": [{"type": "primary", "uri": "https://example.org/a.jpg", "width": 600, "height": 600}],
    "identifiers": [{"type": "Barcode", "value": "123"}],
    "labels": [{"name": "Label", "catno": "LP 1"}],
    "tracklist": [
        {"position": "", "type_": "heading", "title": "First Record"},
        {"position": "A1", "type_": "track", "title": "One", "duration": "3:45"},
        {"position": "", "type_": "index", "title": "Suite", "sub_tracks": [
            {"position": "B8.a", "type_": "track", "title": "Part a"}]},
        {"position": "C1", "type_": "track", "title": "Two", "artists": [{"name": "Guest (12)"}]}
    ]
})json");
}

// A WAVE file from our own encoder (ID3 and INFO tags after the audio), and its ID3 tag alone.
void OwnWave() {
    CTrackArray owner;
    Metadata meta(owner);
    FillAlbum(meta);
    Track track;
    track.title = L"Title";
    const std::filesystem::path path = root / "WaveDecoder" / "ours-24bit-tagged.wav";
    std::filesystem::create_directories(path.parent_path());
    AudioEncoderWave encoder(&meta, &track, 2);
    // 13 frames of 2 channels with 3 bytes a sample, so 6 bytes a frame and 78 in all.
    std::vector<uint8_t> audio(13 * 6);
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = static_cast<uint8_t>(i * 37);
    // Short-circuiting keeps the order open, write, finish and stops at the first failure. The
    // file is read back below only once Finish has succeeded.
    if (!encoder.Open(path.wstring(), 13, 48000, 24, 1, 2, 0) ||
        !encoder.WriteInterleaved(audio.data(), 13, 2) || !encoder.Finish(nullptr)) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        std::exit(1);
    }
    const Bytes wave = ReadAll(path);
    // Walks the RIFF chunks, starting after the 12 bytes of "RIFF", size and "WAVE". The condition
    // guarantees that the 8 bytes of id and size can be read.
    for (size_t at = 12; at + 8 <= wave.size();) {
        // The top byte is widened to unsigned before its shift, since a byte of 0x80 or more
        // shifted by 24 does not fit a signed int.
        const uint32_t size =
            wave[at + 4] | wave[at + 5] << 8 | wave[at + 6] << 16 | uint32_t(wave[at + 7]) << 24;
        if (std::memcmp(&wave[at], "ID3 ", 4) == 0 && at + 8 + size <= wave.size())
            Put("Id3Tag", "ours-v23.id3",
                Bytes(wave.begin() + long(at + 8), wave.begin() + long(at + 8 + size)));
        // RIFF pads chunks to an even length without counting the pad byte in the size: a chunk of
        // 5 bytes moves the position by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
}

// An APEv2 tag (header, items, footer) after a few bytes of "audio", and an ID3v1 tag.
void ApeTags() {
    Bytes items;
    // Appends one APEv2 item: value length, flags, key, a zero byte, value. The length excludes
    // the key, so "Title" with its 5-byte UTF-8 value takes 4 + 4 + 5 + 1 + 5 = 19 bytes.
    auto item = [&](const std::string &key, const std::string &value, uint32_t flags) {
        Le32(items, static_cast<uint32_t>(value.size()));
        Le32(items, flags);
        items.insert(items.end(), key.begin(), key.end());
        items.push_back(0);
        items.insert(items.end(), value.begin(), value.end());
    };
    const Bytes png = TinyPng();
    item("Title", "Caf\xc3\xa9", 0);
    item("Artist", "Someone", 0);
    // The explicit length 10 keeps the zero byte that separates the file name from the picture
    // data; without it the string would stop at "front.png". Flag value 2 marks the item as
    // binary.
    item("Cover Art (Front)", std::string("front.png\0", 10) + std::string(png.begin(), png.end()), 2);
    // Both blocks are 32 bytes: 8 of signature, four integers and 8 reserved. The size field
    // counts the items and the footer but not the header, and 3 must match the number of items
    // above. The top bit says that the tag has a header, and 0x20000000 marks the block that is
    // the header. Call it only after the last item, as it reads items.size().
    auto headerOrFooter = [&](bool header) {
        Bytes b{'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        Le32(b, 2000);
        Le32(b, static_cast<uint32_t>(items.size() + 32));
        Le32(b, 3);
        Le32(b, 0x80000000u | (header ? 0x20000000u : 0u));
        b.resize(b.size() + 8, 0);
        return b;
    };
    Bytes file{'M', 'A', 'C', ' ', 1, 2, 3, 4};
    const Bytes header = headerOrFooter(true), footer = headerOrFooter(false);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), items.begin(), items.end());
    file.insert(file.end(), footer.begin(), footer.end());
    Put("ApeTag", "apev2.bin", file);

    Bytes v1{'M', 'A', 'C', ' ', 'T', 'A', 'G'};
    // Four bytes of "audio" and the 128-byte ID3v1 tag, so a tag field at offset n sits at index n
    // + 4: title 3 at 7, artist 33 at 37, year 93 at 97. The last two bytes are the track number
    // and the genre; the zero byte before them marks the track number as present.
    v1.resize(4 + 128, 0);
    std::memcpy(&v1[7], "Title", 5);
    std::memcpy(&v1[37], "Artist", 6);
    std::memcpy(&v1[97], "1969", 4);
    v1[4 + 126] = 3;
    v1[4 + 127] = 17;
    Put("ApeTag", "id3v1.bin", v1);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s output-folder\n", argv[0]);
        return 2;
    }
    // Must come before the writers, which all build on it. Among themselves they share no other
    // state and could run in any order.
    root = argv[1];
    Archives();
    Sessions();
    Settings();
    Discogs();
    OwnWave();
    ApeTags();
    return 0;
}
