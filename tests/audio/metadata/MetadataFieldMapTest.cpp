/*
 * Checks the table that ties a tag field to its names in four schemes: 0 for Vorbis comments, 1
 * for APE, 2 for RIFF and 3 for ID3. FindField leads from a name to a row, GetName and GetNativeId
 * from a row to a name, and IsSameField compares two rows by their Vorbis name.
 */
#include "audio/metadata/MetadataFieldMap.h"

#include <gtest/gtest.h>

TEST(MetadataFieldMap, FindsEachSchemeNameIgnoringCase) {
    struct Case {
        int scheme;
        const char *id;
        const char *wantVorbisName; // null: not found
    };
    const Case cases[] = {
        {0, "TITLE", "TITLE"},
        {0, "albumartist", "ALBUMARTIST"},
        {0, "Album Artist", "ALBUM ARTIST"}, // row 6 only by its Vorbis name
        {0, "METADATA_BLOCK_PICTURE", "METADATA_BLOCK_PICTURE"},
        {0, "TIT2", nullptr},
        {1, "Album Artist", "ALBUMARTIST"}, // the first row keeps a shared key
        {1, "year", "DATE"},
        {1, "Cover Art (front)", "METADATA_BLOCK_PICTURE"},
        {1, "DiscSubtitle", "DISCSUBTITLE"},
        {1, "Mood", nullptr},
        {2, "IART", "ARTIST"},
        {2, "icrd", "DATE"},
        {2, "ITRK", "TRACKNUMBER"},
        {2, "", nullptr},
        {3, "TPE2", "ALBUMARTIST"},
        {3, "tt2", "TITLE"},
        {3, "TYE", "DATE"},
        {3, "TCO", "GENRE"},
        {3, "PIC", "METADATA_BLOCK_PICTURE"},
        {3, "TCOP", "COPYRIGHT"},
        {3, "TXXX", nullptr},
        {4, "TITLE", nullptr},
        {-1, "TITLE", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.scheme << " " << c.id);
        // Some rows, such as the one for Subtitle, have an empty RIFF name. An empty id must still
        // give null and not match one of them.
        const MetadataField *field = FindField(c.scheme, c.id);
        if (!c.wantVorbisName) {
            EXPECT_EQ(field, nullptr);
            continue;
        }
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->vorbisName, c.wantVorbisName);
    }
}

TEST(MetadataFieldMap, NamesPerScheme) {
    struct Case {
        MetadataFieldId id;
        const wchar_t *vorbis, *ape, *riff, *id3;
    };
    const Case cases[] = {
        {MetadataFieldId::TrackNumber, L"TRACKNUMBER", L"Track", L"ITRK", L"TRCK"},
        {MetadataFieldId::Subtitle, L"SUBTITLE", L"Subtitle", L"", L"TIT3"},
        {MetadataFieldId::AlbumArtistSpaced, L"ALBUM ARTIST", L"Album Artist", L"", L"TPE2"},
        {MetadataFieldId::Date, L"DATE", L"Year", L"ICRD", L"TYER"},
        {MetadataFieldId::Comment, L"COMMENT", L"Comment", L"ICMT", L"COMM"},
        {MetadataFieldId::Picture, L"METADATA_BLOCK_PICTURE", L"Cover Art (front)", L"", L"APIC"},
    };
    for (const Case &c : cases) {
        const MetadataField &field = GetMetadataField(c.id);
        EXPECT_EQ(field.GetName(0), c.vorbis);
        EXPECT_EQ(field.GetName(1), c.ape);
        EXPECT_EQ(field.GetName(2), c.riff);
        EXPECT_EQ(field.GetName(3), c.id3);
        // An unknown scheme falls back to the Vorbis name here, whereas FindField finds nothing
        // for schemes 4 and -1.
        EXPECT_EQ(field.GetName(9), c.vorbis);
    }
    EXPECT_EQ(GetMetadataField(MetadataFieldId::Picture).GetNativeId(1), "Cover Art (front)");
}

TEST(MetadataFieldMap, SameFieldComparesVorbisNames) {
    // Two rows share "TPE2" and "Album Artist", and both lookups give the first, ALBUMARTIST.
    EXPECT_TRUE(IsSameField(FindField(3, "TPE2"), FindField(1, "Album Artist")));
    // These rows have the same APE and ID3 names, yet their Vorbis names differ, so they count as
    // two fields.
    EXPECT_FALSE(IsSameField(FindField(0, "ALBUM ARTIST"), FindField(0, "ALBUMARTIST")));
    EXPECT_TRUE(IsSameField(FindField(2, "INAM"), FindField(0, "title")));
    EXPECT_FALSE(IsSameField(FindField(2, "INAM"), FindField(2, "IART")));
}
