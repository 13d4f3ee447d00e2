/*
 * Checks how RIFF and WAVE files are read and written, against bytes built or walked by hand. The
 * reading tests put a small file into a temporary folder, open it with or without repair, and
 * compare the result, the error or warning text and the chunk list. The saving tests declare a
 * frame count in Create, may stream audio into the data chunk, and then Close. The finished bytes
 * are examined on disk, so a mistake shared by the writer and the reader still shows. A file being
 * replaced takes its new content at Close, not at Create.
 */
#include "audio/RiffFile.h"
#include "audio/RiffChunkId3.h"
#include "audio/RiffChunkInfo.h"
#include "audio/RiffChunkList.h"
#include "audio/WaveFile.h"
#include "tests/audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

using namespace audiotest;

namespace {

class RiffFileTest : public ::testing::Test {
protected:
    // Writes the bytes and opens them with a plain RIFF file of form "WAVE".
    int OpenBytes(RiffFile &file, const std::vector<uint8_t> &bytes, bool repair) {
        // The name is the same on each call, so a second call within a test overwrites the bytes
        // that an earlier RiffFile was opened on. Don't read chunk data through the earlier object
        // after that.
        WriteBytes(dir.Path() / "in.wav", bytes);
        return file.Open(dir.Wide("in.wav"), repair);
    }
    // Passing "repair" selects the text for a corrected size; any other word selects the text for
    // data dropped from the end. The comparison goes through std::string because == on two char
    // pointers would compare addresses. The tests match the whole sentence, path included.
    std::wstring Warning(const char *what) const {
        return L"The file " + dir.Wide("in.wav") + L" is corrupt. " +
               (std::string(what) == "repair" ? L"A repair has been attempted."
                                              : L"A invalid data has been removed from the end of the file.");
    }

    TempFolder dir;
};

TEST_F(RiffFileTest, HeaderChecks) {
    struct Case {
        std::vector<uint8_t> bytes;
        // Null means that opening must succeed.
        const wchar_t *error;
    };
    // Both the form and, after the next line, the file id are in lower case, so this entry passes
    // if both are matched without regard to case.
    std::vector<uint8_t> lower = RiffBuilder("wave").Chunk("junk", {1, 2}).Build();
    lower[0] = 'r', lower[1] = 'i', lower[2] = 'f', lower[3] = 'f';
    // The entries fail for one reason each: three bytes are too few for an id, "AVI " is a valid
    // form but not the one asked for, and the RIFX header is complete except that its id differs.
    // A bare header without chunks is accepted.
    std::vector<Case> cases = {
        {{'R', 'I', 'F'}, L"File is not a RIFF file."},
        {RiffBuilder().Build(), nullptr},
        {lower, nullptr},
        {RiffBuilder("AVI ").Chunk("junk", {1}).Build(), L"Bad or missing RIFF format header."},
        {{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, L"File is not a RIFF file."},
    };
    for (const auto &c : cases) {
        RiffFile file("WAVE");
        int result = OpenBytes(file, c.bytes, false);
        if (c.error) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(file.GetErrorText(), c.error);
        } else {
            EXPECT_EQ(result, 1) << file.GetErrorText();
        }
    }
    // Repair cannot help when there is no file. The error has to name the path, so the user can
    // tell which input failed.
    RiffFile file("WAVE");
    EXPECT_EQ(file.Open(dir.Wide("missing.wav"), true), 0);
    EXPECT_NE(file.GetErrorText().find(L"missing.wav"), std::wstring::npos);
}

TEST_F(RiffFileTest, RiffSizeOneByteOff) {
    // The right size is 16: 4 bytes of form, 8 of chunk header and 4 of data. Declaring 17 claims
    // one byte more than the file holds.
    auto bytes = RiffBuilder().Chunk("junk", {1, 2, 3, 4}).Build(4 + 12 + 1);
    RiffFile strict("WAVE");
    EXPECT_EQ(OpenBytes(strict, bytes, false), 0);
    EXPECT_EQ(strict.GetErrorText(),
              L"Size specified in the header does not match the file size. The file is probably truncated.");
    RiffFile repaired("WAVE");
    EXPECT_EQ(OpenBytes(repaired, bytes, true), 1);
    EXPECT_EQ(repaired.GetWarningText(), Warning("repair"));
    // The size is corrected without losing anything: the junk chunk is still there.
    EXPECT_EQ(repaired.GetChunks().size(), 1u);
}

TEST_F(RiffFileTest, TruncatedLastChunkIsDroppedWithRepair) {
    // "tail" claims 100 bytes but 3 follow. The strict open stops at this chunk, not at the RIFF
    // size, so the error differs from that of a wrong header size.
    auto bytes = RiffBuilder().Chunk("junk", {1, 2}).ChunkWithSize("tail", 100, {1, 2, 3}).Build();
    RiffFile strict("WAVE");
    EXPECT_EQ(OpenBytes(strict, bytes, false), 0);
    EXPECT_EQ(strict.GetErrorText(), L"Truncated chunk in RIFF file.");
    RiffFile repaired("WAVE");
    EXPECT_EQ(OpenBytes(repaired, bytes, true), 1);
    EXPECT_EQ(repaired.GetWarningText(), Warning("invalid"));
    // Repair drops the incomplete chunk whole instead of shortening it to the 3 bytes present; the
    // chunk before it survives.
    ASSERT_EQ(repaired.GetChunks().size(), 1u);
    EXPECT_TRUE(repaired.GetChunks()[0]->IsId("junk"));
}

TEST_F(RiffFileTest, OddChunkIsPaddedAndTrailingBytesIgnored) {
    auto bytes = RiffBuilder()
                     .Chunk("odd ", {1, 2, 3})
                     .Chunk("next", {9, 9})
                     .Raw({0, 0, 0, 0, 0, 0, 0}) // fewer than 8 bytes: no chunk, no warning
                     .Build();
    RiffFile file("WAVE");
    ASSERT_EQ(OpenBytes(file, bytes, false), 1) << file.GetErrorText();
    EXPECT_TRUE(file.GetWarningText().empty());
    ASSERT_EQ(file.GetChunks().size(), 2u);
    // The reported size leaves out the pad byte, although the walk to the next chunk has to step
    // over it.
    EXPECT_EQ(file.GetChunks()[0]->GetSize(), 3u);
    EXPECT_TRUE(file.GetChunks()[1]->IsId("next"));
    // 12 bytes of file header, 8 of chunk header, 3 of data plus 1 pad, and 8 for the second chunk
    // header: the data begins at 32. Without the pad it would be looked for at 31.
    EXPECT_EQ(file.GetChunks()[1]->GetDataOffset(), 12u + 8 + 4 + 8);
    uint8_t two[2];
    // Reading both bytes uses up the chunk, so the one-byte read that follows must fail rather
    // than run on into the trailing zeros.
    EXPECT_EQ(file.GetChunks()[1]->ReadBytes(two, 2), 1);
    EXPECT_EQ(two[0], 9);
    EXPECT_EQ(file.GetChunks()[1]->ReadBytes(two, 1), 0);
    EXPECT_EQ(file.GetChunks()[1]->GetErrorText(), L"Read beyond end of chunk.");
    // A position past the end is refused, but the end itself, 2 in a chunk of 2 bytes, is a legal
    // place to seek to. The last check also shows that the chunk still works after a failed call.
    EXPECT_EQ(file.GetChunks()[1]->Seek(3), 0);
    EXPECT_EQ(file.GetChunks()[1]->GetErrorText(), L"Attempt to read beyond the end of the chunk.");
    EXPECT_EQ(file.GetChunks()[1]->Seek(2), 1);
}

TEST_F(RiffFileTest, TagChunksAreRecognisedInAnyCase) {
    // The list type INFO, then one item: its id, a length of 4 and the text with its closing zero.
    // The second chunk below has no such type word, as its own id is already "info" and its items
    // start at once.
    std::vector<uint8_t> info{'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 4, 0, 0, 0, 'a', 'b', 'c', 0};
    auto bytes =
        RiffBuilder().Chunk("list", info).Chunk("info", {'I', 'A', 'R', 'T', 2, 0, 0, 0, 'x', 0}).Build();
    RiffFile file("WAVE");
    ASSERT_EQ(OpenBytes(file, bytes, false), 1) << file.GetErrorText();
    auto *list = dynamic_cast<RiffChunkList *>(file.GetChunks()[0].get());
    ASSERT_NE(list, nullptr);
    // The list hands its content on to one sub chunk, whose class depends on the list type. The
    // casts check the class chosen, since a wrong one gives null.
    auto *sub = dynamic_cast<RiffChunkInfo *>(list->GetSubChunk());
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->GetItems().size(), 1u);
    EXPECT_EQ(sub->GetItems()[0].nativeId, "INAM");
    EXPECT_EQ(sub->GetItems()[0].text, L"abc");
    EXPECT_EQ(sub->GetItems()[0].scheme, TagSchemeRiffInfo);
    ASSERT_EQ(file.GetChunks().size(), 2u);
    auto *top = dynamic_cast<RiffChunkInfo *>(file.GetChunks()[1].get());
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->GetItems().size(), 1u);
    EXPECT_EQ(top->GetItems()[0].text, L"x");
}

TEST_F(RiffFileTest, EmptyId3ChunkFailsButEmptyInfoInListDoesNot) {
    RiffFile id3("WAVE");
    // An ID3 chunk without data fails the whole open, because parsing it needs bytes that are not
    // there. An INFO list with no items after its type has nothing to parse and counts as valid.
    EXPECT_EQ(OpenBytes(id3, RiffBuilder().Chunk("ID3 ", {}).Build(), false), 0);
    EXPECT_EQ(id3.GetErrorText(), L"Read beyond end of chunk.");
    RiffFile info("WAVE");
    EXPECT_EQ(OpenBytes(info, RiffBuilder().Chunk("LIST", {'I', 'N', 'F', 'O'}).Build(), false), 1);
    EXPECT_FALSE(info.GetErrorFlag());
}

TEST_F(RiffFileTest, InfoItemsEdgeCases) {
    std::vector<uint8_t> body{'I', 'N', 'F', 'O'};
    // The length is passed apart from the text so that an item can claim more than it holds. No
    // pad is added here: after an odd length the caller must push one, or the following item would
    // be read one byte off.
    auto item = [&](const char *id, std::vector<uint8_t> text, uint32_t length) {
        body.insert(body.end(), id, id + 4);
        PutLe32(body, length);
        body.insert(body.end(), text.begin(), text.end());
    };
    item("INAM", {'t', 'i', 't', 'l', 'e'}, 5); // no zero byte, odd length: a pad follows
    body.push_back(0);
    item("IART", {'A', 0, 'x', 'x'}, 4);   // text ends at its first zero byte
    item("ICMT", {0xE9, 't', 0xE9, 0}, 4); // Windows-1252
    item("IGNR", {'r', 'o'}, 50);          // runs past the body: ends the walk
    RiffFile file("WAVE");
    ASSERT_EQ(OpenBytes(file, RiffBuilder().Chunk("LIST", body).Build(), false), 1) << file.GetErrorText();
    auto *list = dynamic_cast<RiffChunkList *>(file.GetChunks()[0].get());
    auto *info = dynamic_cast<RiffChunkInfo *>(list->GetSubChunk());
    ASSERT_NE(info, nullptr);
    // Four items went in. The last claims 50 bytes with 2 left, so it is left out, yet the open
    // succeeds and the three before it are kept.
    ASSERT_EQ(info->GetItems().size(), 3u);
    EXPECT_EQ(info->GetItems()[0].text, L"title");
    EXPECT_EQ(info->GetItems()[1].text, L"A");
    EXPECT_EQ(info->GetItems()[2].text, L"\u00e9t\u00e9");
}

TEST_F(RiffFileTest, NestedListsAreNotDescended) {
    // A list whose type is "LIST", over and over: a reader that descends would recurse once per four
    // bytes of the file.
    std::vector<uint8_t> body;
    // Two million bytes, enough to exhaust the stack if each type word cost one level of
    // recursion.
    for (int i = 0; i < 500000; ++i)
        body.insert(body.end(), {'L', 'I', 'S', 'T'});
    RiffFile file("WAVE");
    ASSERT_EQ(OpenBytes(file, RiffBuilder().Chunk("LIST", body).Build(), false), 1) << file.GetErrorText();
    auto *list = dynamic_cast<RiffChunkList *>(file.GetChunks()[0].get());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->GetSubChunk(), nullptr);
    // The inner content is kept as a chunk of another class, which ends the descent after one
    // level. Its size is the body less the 4 bytes of the outer list's type: 1,999,996.
    EXPECT_EQ(dynamic_cast<RiffChunkList *>(list->GetSubChunk()), nullptr);
    EXPECT_EQ(list->GetSubChunk()->GetSize(), body.size() - 4);
}

// A WAVE file saved with a streamed "data" chunk and two tag chunks after it.
class StreamedSaveTest : public RiffFileTest {
protected:
    // Builds a new list on each call, because the list owns its chunks and is given away to
    // Create. The chunks hold a pointer to file, so pass them to that same object. ID3 comes first
    // and LIST second; the tests count on finding them at indexes 2 and 3, after the format and
    // data chunks.
    RiffFile::ChunkList Tags(WaveFile &file) {
        RiffFile::ChunkList extra;
        auto id3 = std::make_unique<RiffChunkId3>(&file);
        id3->GetItems().push_back(MetadataItem(nullptr, TagSchemeId3, "TIT2", L"Song"));
        extra.push_back(std::move(id3));
        auto info = std::make_unique<RiffChunkInfo>(&file);
        info->GetItems().push_back(MetadataItem(nullptr, TagSchemeRiffInfo, "INAM", L"Odd"));
        extra.push_back(std::make_unique<RiffChunkList>(&file, std::move(info)));
        return extra;
    }
    // The chunk ids and offsets of a file, walked by hand.
    static std::vector<std::pair<std::string, size_t>> Walk(const std::vector<uint8_t> &b) {
        std::vector<std::pair<std::string, size_t>> out;
        // Skips the RIFF id, the size and the form, 4 bytes each.
        size_t at = 12;
        while (at + 8 <= b.size()) {
            out.emplace_back(std::string(b.begin() + at, b.begin() + at + 4), at);
            // The stored size covers neither the 8 header bytes nor the pad. A data chunk at 36
            // with 15 bytes leads to 59, which the next line raises to 60. A wrong size sends the
            // walk astray, and the tests notice by the chunk count.
            at += 8 + Le32(b, at + 4);
            at += at & 1;
        }
        return out;
    }
};

TEST_F(StreamedSaveTest, TagChunksFollowTheAudioAtEvenOffsets) {
    struct Case {
        const char *name;
        int64_t declaredFrames;
        int64_t writtenFrames;
        // The larger of the two frame counts, times 3 bytes. Writing 7 frames where 5 were
        // declared grows the chunk to 21 bytes; writing 2 still leaves the declared 15.
        uint32_t expectedDataSize;
    };
    // 24-bit mono: 3 bytes a frame, so odd frame counts give odd data sizes.
    for (const Case &c : {Case{"exact", 5, 5, 15}, Case{"more", 5, 7, 21}, Case{"fewer", 5, 2, 15}}) {
        SCOPED_TRACE(c.name);
        WaveFile file;
        ASSERT_EQ(file.Create(dir.Wide("out.wav"), c.declaredFrames, 44100, 24, 1, 1, Tags(file)), 1)
            << file.GetErrorText();
        std::vector<uint8_t> audio(size_t(c.writtenFrames) * 3, 0x55);
        ASSERT_EQ(file.GetDataChunk()->WriteBytes(audio.data(), audio.size()), 1);
        ASSERT_EQ(file.Close(), 1) << file.GetErrorText();
        auto b = ReadBytes(dir.Path() / "out.wav");
        // The RIFF size counts everything after the id and the size field itself, hence 8 less
        // than the file length. Tags written after the audio have to be included.
        EXPECT_EQ(Le32(b, 4), b.size() - 8);
        auto chunks = Walk(b);
        ASSERT_EQ(chunks.size(), 4u);
        EXPECT_EQ(chunks[1].first, "data");
        EXPECT_EQ(chunks[1].second, 36u); // audio at offset 44
        EXPECT_EQ(Le32(b, 40), c.expectedDataSize);
        EXPECT_EQ(chunks[2].first, "ID3 ");
        // For 15 bytes of audio the tag starts at 44 + 15 + 1 = 60. The pad shifts the next chunk
        // but must not be added to the data size.
        EXPECT_EQ(chunks[2].second, 44u + c.expectedDataSize + (c.expectedDataSize & 1));
        EXPECT_EQ(chunks[3].first, "LIST");
        EXPECT_EQ(chunks[2].second % 2, 0u);
        EXPECT_EQ(chunks[3].second % 2, 0u);
        // The last chunk ends exactly where the file does, so no stray bytes trail it.
        EXPECT_EQ(chunks.back().second + 8 + Le32(b, chunks.back().second + 4), b.size());
        EXPECT_EQ(b[44], 0x55);
        // And the file reads back with its tags.
        WaveFile back;
        // Opened without repair, so the sizes have to be right as they stand.
        ASSERT_EQ(back.Open(dir.Wide("out.wav"), false), 1) << back.GetErrorText();
        EXPECT_EQ(back.GetDataChunk()->GetSize(), c.expectedDataSize);
        auto *list = dynamic_cast<RiffChunkList *>(back.GetChunks()[3].get());
        ASSERT_NE(list, nullptr);
        auto *info = dynamic_cast<RiffChunkInfo *>(list->GetSubChunk());
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->GetItems().size(), 1u);
        EXPECT_EQ(info->GetItems()[0].text, L"Odd");
        auto *id3 = dynamic_cast<RiffChunkId3 *>(back.GetChunks()[2].get());
        ASSERT_NE(id3, nullptr);
        ASSERT_FALSE(id3->GetItems().empty());
        EXPECT_EQ(id3->GetItems()[0].text, L"Song");
    }
}

TEST_F(StreamedSaveTest, RewritingInsideTheAudioNeitherGrowsItNorLosesTags) {
    WaveFile file;
    // After the bit depth come the format tag and then the channel count. 100 frames of 2 channels
    // at 2 bytes make 400 bytes of audio.
    ASSERT_EQ(file.Create(dir.Wide("out.wav"), 100, 44100, 16, 1, 2, Tags(file)), 1);
    std::vector<uint8_t> audio(400, 1);
    ASSERT_EQ(file.GetDataChunk()->WriteBytes(audio.data(), audio.size()), 1);
    // Write-backs: the same regions again, the last one in the middle of the audio.
    std::vector<uint8_t> patch(40, 7);
    ASSERT_EQ(file.GetDataChunk()->Seek(0), 1);
    ASSERT_EQ(file.GetDataChunk()->WriteBytes(patch.data(), patch.size()), 1);
    // Seek counts from the start of the audio. This last write ends at 240, well short of 400, so
    // a Close that took the current position for the end of the audio would cut it or put the tags
    // in its middle.
    ASSERT_EQ(file.GetDataChunk()->Seek(200), 1);
    ASSERT_EQ(file.GetDataChunk()->WriteBytes(patch.data(), patch.size()), 1);
    ASSERT_EQ(file.Close(), 1);
    auto b = ReadBytes(dir.Path() / "out.wav");
    EXPECT_EQ(Le32(b, 40), 400u);
    // The last byte still has its first value, and the tags start right behind it, at 44 + 400.
    EXPECT_EQ(b[44 + 399], 1);
    EXPECT_EQ(b[44 + 200], 7);
    EXPECT_EQ(std::string(b.begin() + 444, b.begin() + 448), "ID3 ");
}

TEST_F(StreamedSaveTest, NothingStreamedStillGivesAWellFormedFile) {
    WaveFile file;
    ASSERT_EQ(file.Create(dir.Wide("out.wav"), 0, 48000, 16, 1, 2, Tags(file)), 1);
    ASSERT_EQ(file.Close(), 1);
    auto b = ReadBytes(dir.Path() / "out.wav");
    auto chunks = Walk(b);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[1].first, "data");
    // With no frames declared and none written the data chunk remains, with size 0, and the first
    // tag follows its header directly at 44.
    EXPECT_EQ(Le32(b, 40), 0u);
    EXPECT_EQ(chunks[2].first, "ID3 ");
    EXPECT_EQ(chunks[2].second, 44u);
}

// The size fields have 32 bits and cannot hold 2^32. Create refuses on the declared count alone,
// before any audio is streamed.
TEST_F(StreamedSaveTest, SaveReaching4GiBFailsAndLeavesNoFile) {
    WaveFile file;
    // 2^30 stereo 16-bit frames are 4 GiB of audio.
    EXPECT_EQ(file.Create(dir.Wide("big.wav"), int64_t(1) << 30, 44100, 16, 1, 2), 0);
    EXPECT_EQ(file.GetErrorText(), L"Failed to save " + dir.Wide("big.wav") +
                                       L". File size exceeds maximum maxium 4Gb supported.");
    EXPECT_FALSE(fs::exists(dir.Path() / "big.wav"));
}

TEST_F(StreamedSaveTest, ReplacingAFileKeepsTheOldOneUntilClose) {
    WriteBytes(dir.Path() / "out.wav", {'o', 'l', 'd'});
    {
        // The inner block destroys the failed object before the check, so its clean-up is covered
        // too: neither the refusal nor the destructor may touch the old file.
        WaveFile failing;
        EXPECT_EQ(failing.Create(dir.Wide("out.wav"), int64_t(1) << 30, 44100, 16, 1, 2), 0);
    }
    EXPECT_EQ(ReadBytes(dir.Path() / "out.wav").size(), 3u);
    WaveFile file;
    ASSERT_EQ(file.Create(dir.Wide("out.wav"), 10, 44100, 16, 1, 2), 1);
    // Create has succeeded, yet the name still gives the three old bytes. A save broken off before
    // Close would thus not cost the user the previous file.
    EXPECT_EQ(ReadBytes(dir.Path() / "out.wav").size(), 3u);
    ASSERT_EQ(file.Close(), 1);
    // Nothing was streamed, but the 10 declared frames of 4 bytes are there: 40 bytes after the
    // 44-byte header.
    EXPECT_EQ(ReadBytes(dir.Path() / "out.wav").size(), 44u + 40);
    // One entry in the folder: no helper file is left beside the result.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST_F(StreamedSaveTest, WorkingFilesMustBeNew) {
    WriteBytes(dir.Path() / "work.wav", {1});
    WaveFile file;
    // CreateNew refuses a name already in use, where the default mode would replace the file at
    // Close. The existing byte must survive the failure.
    EXPECT_EQ(file.Create(dir.Wide("work.wav"), 10, 44100, 16, 1, 2, {}, File::Mode::CreateNew), 0);
    EXPECT_EQ(file.GetErrorText(), L"Failed to create file " + dir.Wide("work.wav") + L".\nFile exists.");
    EXPECT_EQ(ReadBytes(dir.Path() / "work.wav").size(), 1u);
}

TEST_F(StreamedSaveTest, MappedViewWritesReachTheFileAndTheLengthIsRestored) {
    WaveFile file;
    // 1001 frames of 4 bytes are 4004 bytes of audio, 4048 with the header, which is not a whole
    // number of 4096-byte pages.
    ASSERT_EQ(file.Create(dir.Wide("work.wav"), 1001, 44100, 16, 1, 2, {}, File::Mode::CreateNew), 1);
    ASSERT_EQ(file.GetDataChunk()->WriteBytes(nullptr, 0), 1);
    uint8_t *view = file.MapView();
    ASSERT_NE(view, nullptr);
    // A second call returns the view already made, not another mapping.
    EXPECT_EQ(file.MapView(), view);
    // The view starts at the file header, not at the audio, so audio offsets need 44 added.
    EXPECT_EQ(std::memcmp(view, "RIFF", 4), 0);
    view[44] = 0x12;
    view[44 + 4003] = 0x34; // the last byte of the audio
    ASSERT_EQ(file.Close(), 1);
    auto b = ReadBytes(dir.Path() / "work.wav");
    // After Close the file ends exactly at the last audio byte, and the RIFF size agrees with that
    // length.
    ASSERT_EQ(b.size(), 44u + 4004);
    EXPECT_EQ(b[44], 0x12);
    EXPECT_EQ(b[44 + 4003], 0x34);
    EXPECT_EQ(Le32(b, 4), b.size() - 8);
}

TEST_F(RiffFileTest, OpenedFilesAreNeverWrittenOrMapped) {
    WriteBytes(dir.Path() / "in.wav",
               RiffBuilder().Fmt(1, 2, 44100, 16).Chunk("data", Pcm16({1, 2, 3, 4})).Build());
    ::chmod((dir.Path() / "in.wav").c_str(), 0444);
    // The file is read-only by now. Unless the tests run as root, an Open that asked for write
    // access would fail here, even though repair is allowed.
    WaveFile file;
    ASSERT_EQ(file.Open(dir.Wide("in.wav"), true), 1) << file.GetErrorText();
    // Null here is a plain refusal, not a failure: the error flag stays clear and Close still
    // succeeds.
    EXPECT_EQ(file.MapView(), nullptr);
    EXPECT_FALSE(file.GetErrorFlag());
    EXPECT_EQ(file.Close(), 1);
}

} // namespace
