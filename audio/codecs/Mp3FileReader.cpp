#include "audio/codecs/Mp3FileReader.h"

#include "foundation/PathHelpers.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace {

// The decoder's own reports would only reach stderr.
void Quiet(const char *, va_list) {}

// The layer II bit-rate and channel-mode combinations that are not allowed, by bit-rate index.
constexpr uint8_t LayerTwoForbidden[16] = {0, 7, 7, 7, 0, 7, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8};
// The decoder's delay: 528 samples of the synthesis filter and one more.
constexpr int DecoderDelay = 528 + 1;
constexpr int LayerOneTwoDelay = 240 + 1;
constexpr size_t HeaderReadSize = 100;
constexpr size_t DecodeReadSize = 1024;

} // namespace

Mp3FileReader::Mp3FileReader() : context_(lame_init()) {}

Mp3FileReader::~Mp3FileReader() = default;

bool Mp3FileReader::IsFrameHeader(const uint8_t *b, int &layer) {
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0 || (b[1] & 0x18) == 0x08)
        return false;
    int found = 0;
    switch (b[1] & 0x06) {
    case 0x02:
        found = 3;
        break;
    case 0x04:
        found = 2;
        break;
    case 0x06:
        found = 1;
        break;
    default:
        return false;
    }
    if (layer != 4 && layer != found)
        return false;
    layer = found;
    if ((b[2] & 0xF0) == 0xF0 || (b[2] & 0x0C) == 0x0C)
        return false;
    if ((b[1] & 0x18) == 0x18 && (b[1] & 0x06) == 0x04 && (LayerTwoForbidden[b[2] >> 4] & (1 << (b[3] >> 6))))
        return false;
    if ((b[3] & 3) == 2)
        return false;
    return true;
}

namespace {

// The facts of a frame header that the stream-wide format depends on, and the frame's length.
struct FrameFacts {
    int version = 0; // the header's version bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer = 0;
    int sampleRate = 0;
    bool mono = false;
    bool freeFormat = false;
    // Bytes that the padding bit adds to the frame.
    int padding = 0;
    int length = 0; // 0 for a free-format frame, whose length the header does not give
};

bool ReadFrameFacts(const uint8_t *b, FrameFacts &facts) {
    int layer = 4;
    if (!Mp3FileReader::IsFrameHeader(b, layer))
        return false;
    static const int Kbps[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int Rates[3] = {44100, 48000, 32000};
    facts.version = (b[1] >> 3) & 3;
    facts.layer = layer;
    const bool mpeg1 = facts.version == 3;
    facts.sampleRate = Rates[(b[2] >> 2) & 3] / (mpeg1 ? 1 : facts.version == 2 ? 2 : 4);
    facts.mono = (b[3] >> 6) == 3;
    const int kbps = Kbps[mpeg1 ? 0 : 1][layer - 1][b[2] >> 4];
    const int padding = (b[2] >> 1) & 1;
    facts.padding = layer == 1 ? 4 * padding : padding;
    facts.freeFormat = kbps == 0;
    if (facts.freeFormat)
        facts.length = 0;
    else if (layer == 1)
        facts.length = (12 * kbps * 1000 / facts.sampleRate + padding) * 4;
    else
        facts.length = (layer == 3 && !mpeg1 ? 72 : 144) * kbps * 1000 / facts.sampleRate + padding;
    return true;
}

// Reads the file at any offset through a window, so that searching byte by byte costs no seek per
// byte. It moves the file's position.
class FileWindow {
public:
    // length: the file's, to keep the window no larger than the file.
    FileWindow(FILE *file, int64_t length)
        : file_(file), bytes_(static_cast<size_t>(std::clamp<int64_t>(length, 4, 1 << 16))) {}

    // False when fewer than count bytes are left at the offset.
    bool Read(int64_t at, uint8_t *destination, size_t count) {
        if (at < start_ || at + static_cast<int64_t>(count) > start_ + static_cast<int64_t>(size_)) {
            if (at < 0 || std::fseek(file_, static_cast<long>(at), SEEK_SET) != 0)
                return false;
            start_ = at;
            size_ = std::fread(bytes_.data(), 1, bytes_.size(), file_);
            if (size_ < count)
                return false;
        }
        std::memcpy(destination, &bytes_[static_cast<size_t>(at - start_)], count);
        return true;
    }

private:
    FILE *file_;
    std::vector<uint8_t> bytes_;
    int64_t start_ = 0;
    size_t size_ = 0;
};

// The frames that make a stream's start likely: junk before the first frame holds four bytes that read
// as a header every few kilobytes, and now and then two that chain, but hardly ever four. A free-format
// frame's length is whatever reaches the next header of its kind, so junk dense with such headers chains
// a few of them by chance: a free-format start needs more.
constexpr int RunFrames = 4;
constexpr int FreeRunFrames = 8;
// The frames that make it certain: no junk chains this many. A shorter run is taken only when none this
// long comes after it, or when the long one resumes it after damage.
constexpr int LongRunFrames = 16;
// Where the next header of a free-format stream is looked for: its frames hold at least a header and
// side information, and 640 kbit/s at the lowest rates makes them at most some 3 KB long.
constexpr size_t MinFreeFrameBytes = 13;
constexpr size_t MaxFreeFrameBytes = 8192;
// Headers within reach tried as a free-format frame's end: its audio can hold bytes that look like one.
constexpr int MaxFreeFrameEnds = 8;
// Frames followed from one header, over all the frame lengths tried: a real stream needs the long run.
constexpr int MaxStepsPerHeader = 2 * LongRunFrames;
// The longest frame with a bit rate: layer II at 160 kbit/s and 8 kHz.
constexpr size_t MaxFrameBytes = 2881;
// Headers are looked for in this much of the file at a time; the bytes that a run starting there can
// reach are read with them.
constexpr size_t SearchSpan = 1 << 18;
constexpr size_t SearchReach = LongRunFrames * std::max(MaxFreeFrameBytes + 4, MaxFrameBytes) + 4;
constexpr uint32_t NoHeader = 0xFFFFFFFFu;
// Tags behind a stream: an ID3v2 or APEv2 tag, an ID3v1 tag, and room for one more.
constexpr int MaxTrailingTags = 4;

// Finds where a stream starts: the first frame that starts a long run of frames chained one after the
// other, each where the one before ends, with one version, layer, rate and channel count. Each part of
// the file is read once, each byte is told once whether it starts a header and of which kind, and every
// header links to the next of its kind, so each header costs a bounded number of steps whatever the file
// holds.
class StreamStartSearch {
public:
    // fileLength: -1 when not known.
    StreamStartSearch(FILE *file, int64_t fileLength) : file_(file), fileLength_(fileLength) {}

    // The offset of the stream's first frame from the given one on, with its layer (only the given one
    // when that is not 4); -1 when there is none.
    int64_t Find(int64_t from, int &layer) {
        Start shorter;
        for (;;) {
            if ((!loaded_ || from < base_ || from >= base_ + static_cast<int64_t>(SearchSpan)) && !Load(from))
                break;
            const size_t last = std::min(SearchSpan, size_ - 3);
            for (size_t at = static_cast<size_t>(from - base_); at < last; ++at) {
                int found = layer;
                if (!kinds_[at] || !Mp3FileReader::IsFrameHeader(&bytes_[at], found))
                    continue;
                const Run run = LongestRun(at);
                const int64_t where = base_ + static_cast<int64_t>(at);
                // A run too short to be certain starts a stream only with a frame that could start one; one
                // that holds up to the tags or the end may also be frames cut out of a longer stream.
                const auto canStart = [&] { return run.frames >= LongRunFrames || OwnsItsAudio(at); };
                if (run.holds && (canStart() || IsCutFromAStream(at, run))) {
                    // A shorter run before it is the stream's start when this one resumes it after damage,
                    // or starts just where it ends (a stream that changes its format there); the decoder
                    // finds its way over the damage.
                    const bool resumed =
                        shorter.at >= 0 &&
                        (where == shorter.brokenAt ||
                         (shorter.kind == kinds_[at] && where > shorter.brokenAt &&
                          where - shorter.brokenAt <= static_cast<int64_t>(MaxFreeFrameBytes)));
                    layer = resumed ? shorter.layer : found;
                    return resumed ? shorter.at : where;
                }
                if (shorter.at < 0 && run.frames >= (run.freeFormat ? FreeRunFrames : RunFrames) &&
                    canStart())
                    shorter = {where, base_ + static_cast<int64_t>(run.brokenAt), kinds_[at], found};
            }
            if (atEnd_ && last >= size_ - 3)
                break;
            from = base_ + static_cast<int64_t>(last);
        }
        if (shorter.at >= 0)
            layer = shorter.layer;
        return shorter.at;
    }

private:
    struct Run {
        int frames = 0;
        // Long enough, or up to tags that end the file or up to its end (a short file; a cut last frame).
        bool holds = false;
        bool freeFormat = false;
        // The length without padding of a free-format run's frames.
        size_t freeLength = 0;
        // Where the frame that did not come was looked for.
        size_t brokenAt = 0;
    };
    struct Start {
        int64_t at = -1;
        int64_t brokenAt = 0;
        uint8_t kind = 0;
        int layer = 4;
    };

    // The kind of the header at b (0: none): its version, layer, rate, mono or not, and free format or
    // not. Frames of one stream share these; a decoder takes a change in them for a new stream.
    static uint8_t KindOf(const uint8_t *b) {
        if (b[0] != 0xFF)
            return 0;
        int layer = 4;
        if (!Mp3FileReader::IsFrameHeader(b, layer))
            return 0;
        const int version = (b[1] >> 3) & 3;
        const int rate = (b[2] >> 2) & 3;
        const int mono = (b[3] >> 6) == 3 ? 1 : 0;
        const int freeFormat = (b[2] >> 4) == 0 ? 1 : 0;
        return static_cast<uint8_t>(1 +
                                    ((((version << 2 | layer) << 2 | rate) << 1 | mono) << 1 | freeFormat));
    }

    bool Load(int64_t from) {
        if (from < 0 || std::fseek(file_, static_cast<long>(from), SEEK_SET) != 0)
            return false;
        // No more than the file holds: most files are far smaller than a window.
        size_t want = SearchSpan + SearchReach;
        if (fileLength_ >= 0)
            want =
                static_cast<size_t>(std::clamp<int64_t>(fileLength_ - from, 0, static_cast<int64_t>(want)));
        bytes_.resize(want);
        size_ = std::fread(bytes_.data(), 1, want, file_);
        atEnd_ = size_ < SearchSpan + SearchReach;
        base_ = from;
        loaded_ = size_ >= 4;
        if (!loaded_)
            return false;
        kinds_.assign(size_, 0);
        next_.assign(size_, NoHeader);
        for (size_t at = 0; at + 4 <= size_; ++at)
            kinds_[at] = KindOf(&bytes_[at]);
        uint32_t later[256];
        std::fill(std::begin(later), std::end(later), NoHeader);
        for (size_t at = size_; at-- > 0;) {
            if (!kinds_[at])
                continue;
            next_[at] = later[kinds_[at]];
            later[kinds_[at]] = static_cast<uint32_t>(at);
        }
        return true;
    }

    // The length of the frame whose header (of a kind already known) is at b.
    static size_t FrameBytes(const uint8_t *b, bool freeFormat, size_t freeLength) {
        if (freeFormat) {
            const size_t padding = (b[2] >> 1) & 1;
            return freeLength + (((b[1] >> 1) & 3) == 3 ? 4 * padding : padding); // layer I pads 4 bytes
        }
        FrameFacts facts;
        ReadFrameFacts(b, facts);
        return static_cast<size_t>(facts.length);
    }

    // Whether the frame whose header is at the offset keeps all its audio in itself, as the first frame
    // of a stream does: a layer III frame's audio may begin in the frames before it (the bit reservoir),
    // and a frame of junk points back into bytes that hold none.
    bool OwnsItsAudio(size_t at) const {
        const uint8_t *b = &bytes_[at];
        if (((b[1] >> 1) & 3) != 1)
            return true;                                   // layers I and II keep no reservoir
        const size_t sideInfo = at + ((b[1] & 1) ? 4 : 6); // behind the header and its checksum, if any
        if (sideInfo + 2 > size_)
            return false;
        const bool mpeg1 = ((b[1] >> 3) & 3) == 3;
        const unsigned mainDataBegin =
            mpeg1 ? (unsigned(bytes_[sideInfo]) << 1 | bytes_[sideInfo + 1] >> 7) : bytes_[sideInfo];
        return mainDataBegin == 0;
    }

    // Whether the layer III frames of the run read as frames cut out of a longer stream without coding them
    // again: the audio of each (its main data) lies where its side information says, after that of the
    // frame before and within the bytes up to its own end, and at least one finds all of it inside the
    // run. Frames whose audio begins before the run are what the cut lost. Junk's side information
    // points anywhere, and a frame of junk alone has nothing before it to point into. Two or three mono
    // frames of random bytes pass now and then; four hardly ever, as with the start of a stream.
    bool IsCutFromAStream(size_t at, const Run &run) const {
        const uint8_t *first = &bytes_[at];
        if (run.frames < RunFrames || ((first[1] >> 1) & 3) != 1)
            return false; // layers I and II keep no reservoir: their first frame owns its audio
        const bool mpeg1 = ((first[1] >> 3) & 3) == 3;
        const int channels = (first[3] >> 6) == 3 ? 1 : 2;
        const int granules = mpeg1 ? 2 : 1;
        const size_t sideInfoBytes = mpeg1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
        // Offsets into the run's main data, all frames' side information left out: where the frame's
        // own main data starts, and where the audio of the frame before ends.
        int64_t ownData = 0;
        int64_t previousEnd = std::numeric_limits<int64_t>::min();
        bool whole = false;
        size_t frame = at;
        for (int i = 0; i < run.frames; ++i) {
            const uint8_t *b = &bytes_[frame];
            const size_t length = FrameBytes(b, run.freeFormat, run.freeLength);
            const size_t headerBytes = (b[1] & 1) ? 4 : 6; // with its checksum, if any
            if (length < headerBytes + sideInfoBytes)
                return false;
            if (frame + length > size_)
                break; // a last frame cut by the end of the file
            // The side information's fields, most significant bit first.
            const uint8_t *side = b + headerBytes;
            size_t bit = 0;
            const auto take = [&](int count) {
                int64_t value = 0;
                for (; count > 0; --count, ++bit)
                    value = value << 1 | (side[bit >> 3] >> (7 - (bit & 7)) & 1);
                return value;
            };
            const int64_t mainDataBegin = take(mpeg1 ? 9 : 8);
            bit += mpeg1 ? (channels == 1 ? 5 : 3) + 4 * channels : (channels == 1 ? 1 : 2);
            int64_t audioBits = 0;
            for (int part = 0; part < granules * channels; ++part) {
                audioBits += take(12);
                if (take(9) > 288) // more values than a granule holds
                    return false;
                bit += 8 + (mpeg1 ? 4 : 9);
                const bool blockSwitching = take(1) == 1;
                if (blockSwitching && take(2) == 0) // switching to the normal block type
                    return false;
                // What is left of the block fields, then the last flags.
                bit += (blockSwitching ? 20 : 22) + (mpeg1 ? 3 : 2);
            }
            const int64_t slots = static_cast<int64_t>(length - headerBytes - sideInfoBytes);
            const int64_t start = ownData - mainDataBegin;
            const int64_t end = start + (audioBits + 7) / 8;
            if (start < previousEnd || end > ownData + slots)
                return false;
            whole = whole || start >= 0;
            previousEnd = end;
            ownData += slots;
            frame += length;
        }
        return whole;
    }

    // Asked wherever a run breaks, so its first byte rules out nearly every offset before any compare.
    bool IsTagAt(size_t at) const {
        if (at + 4 > size_)
            return false;
        const uint8_t *b = &bytes_[at];
        switch (b[0]) {
        case 'T':
            return b[1] == 'A' && b[2] == 'G';
        case 'I':
            return b[1] == 'D' && b[2] == '3';
        case 'A':
            return b[1] == 'P' && b[2] == 'E' && b[3] == 'T';
        default:
            return false;
        }
    }

    // Up to count bytes of the file at the offset, from the window when it holds them; how many there were.
    size_t Peek(int64_t at, uint8_t *destination, size_t count) const {
        if (at >= base_ && at + static_cast<int64_t>(count) <= base_ + static_cast<int64_t>(size_)) {
            std::memcpy(destination, &bytes_[static_cast<size_t>(at - base_)], count);
            return count;
        }
        // Load seeks before it reads, so moving the file's position here is harmless.
        if (at < 0 || std::fseek(file_, static_cast<long>(at), SEEK_SET) != 0)
            return 0;
        return std::fread(destination, 1, count, file_);
    }

    // Whether whole tags run from the offset to the end of the file, as tags behind a stream do (ID3v2
    // or APEv2, then perhaps ID3v1). Junk that passes for a frame or two can stand before a tag too, but
    // then more follows the tag: the stream that the tag belongs to.
    bool TagsEndFile(int64_t at) const {
        if (fileLength_ < 0)
            return false;
        for (int tags = 0; tags < MaxTrailingTags && at < fileLength_; ++tags) {
            uint8_t b[16] = {};
            const size_t got = Peek(at, b, sizeof b);
            int64_t length = 0;
            if (got >= 10 && std::memcmp(b, "ID3", 3) == 0 && b[3] != 0xFF && b[4] != 0xFF &&
                ((b[6] | b[7] | b[8] | b[9]) & 0x80) == 0) {
                const int64_t size = int64_t(b[6]) << 21 | int64_t(b[7]) << 14 | int64_t(b[8]) << 7 | b[9];
                length = 10 + size + ((b[5] & 0x10) ? 10 : 0); // a footer repeats the header
            } else if (got >= 16 && std::memcmp(b, "APETAGEX", 8) == 0) {
                // The size counts the items and the footer, not the header.
                length =
                    32 + (int64_t(b[12]) | int64_t(b[13]) << 8 | int64_t(b[14]) << 16 | int64_t(b[15]) << 24);
            } else if (got >= 3 && std::memcmp(b, "TAG", 3) == 0) {
                length = 128;
            } else {
                return false;
            }
            at += length;
        }
        return at == fileLength_;
    }

    // The frames of the first one's kind that follow it, each where the one before ends, up to the long
    // run. freeLength: the length without padding of a free-format stream's frames. steps: the frames
    // still to be followed from this header.
    Run RunFrom(size_t at, const FrameFacts &first, size_t freeLength, int &steps) const {
        Run run;
        run.freeFormat = first.freeFormat;
        run.freeLength = freeLength;
        size_t next = at + (first.freeFormat ? freeLength + static_cast<size_t>(first.padding)
                                             : static_cast<size_t>(first.length));
        // A free-format run needs a frame beyond the one that gave its length. Junk dense with headers
        // chains a few free-format frames by chance: of layer III, the first frame's side information
        // rules out nearly all; of layers I and II nothing does, so they need as many as a start after junk.
        const auto enough = [&] {
            return !first.freeFormat || run.frames >= (first.layer == 3 ? 3 : FreeRunFrames);
        };
        for (run.frames = 1; run.frames < LongRunFrames; ++run.frames) {
            run.brokenAt = next;
            if (next + 4 > size_) {
                run.holds = atEnd_ && (next == size_ || run.frames >= 2) && enough();
                return run;
            }
            if (kinds_[next] != kinds_[at]) {
                run.holds = IsTagAt(next) && enough() && TagsEndFile(base_ + static_cast<int64_t>(next));
                return run;
            }
            if (steps-- <= 0)
                return run;
            next += FrameBytes(&bytes_[next], first.freeFormat, freeLength);
        }
        run.holds = true;
        return run;
    }

    // The longest run that starts at the header: for a free-format one, over the frame lengths that
    // reach the next headers of its kind.
    Run LongestRun(size_t at) const {
        FrameFacts first;
        if (!ReadFrameFacts(&bytes_[at], first))
            return {};
        int steps = MaxStepsPerHeader;
        if (!first.freeFormat)
            return RunFrom(at, first, 0, steps);
        Run longest;
        int ends = 0;
        for (uint32_t next = next_[at];
             next != NoHeader && next <= at + MaxFreeFrameBytes && ends < MaxFreeFrameEnds && steps > 0;
             next = next_[next]) {
            if (next < at + MinFreeFrameBytes)
                continue;
            ++ends;
            const Run run = RunFrom(at, first, next - at - static_cast<size_t>(first.padding), steps);
            if (run.holds)
                return run;
            if (run.frames > longest.frames)
                longest = run;
        }
        return longest;
    }

    FILE *file_;
    int64_t fileLength_;
    std::vector<uint8_t> bytes_;
    // Per byte: the kind of the header it starts (0: none), and the next header of that kind.
    std::vector<uint8_t> kinds_;
    std::vector<uint32_t> next_;
    int64_t base_ = 0;
    size_t size_ = 0;
    bool atEnd_ = false;
    bool loaded_ = false;
};

} // namespace

bool Mp3FileReader::FindFormatChange() {
    if (!input_ || fileLength_ < 0)
        return false;
    FileWindow window(input_.get(), fileLength_);
    uint8_t b[4];
    FrameFacts first;
    if (!window.Read(audioStart_, b, 4) || !ReadFrameFacts(b, first) || first.length == 0)
        return false;
    int64_t at = audioStart_;
    while (window.Read(at, b, 4)) {
        FrameFacts frame;
        if (!ReadFrameFacts(b, frame) || frame.length == 0) {
            ++at; // bytes between frames, or a tag at the end
            continue;
        }
        if (frame.sampleRate != first.sampleRate || frame.mono != first.mono) {
            // Only a frame that the next one confirms: four bytes of damage can look like a header.
            FrameFacts next;
            if (window.Read(at + frame.length, b, 4) && ReadFrameFacts(b, next) &&
                next.sampleRate == frame.sampleRate && next.mono == frame.mono)
                return true;
            ++at;
            continue;
        }
        at += frame.length;
    }
    return false;
}

bool Mp3FileReader::ReadExact(uint8_t *destination, size_t count) {
    return std::fread(destination, 1, count, input_.get()) == count;
}

void Mp3FileReader::NewDecoder() {
    decoder_.reset(hip_decode_init());
    if (decoder_) {
        hip_set_errorf(decoder_.get(), &Quiet);
        hip_set_debugf(decoder_.get(), &Quiet);
        hip_set_msgf(decoder_.get(), &Quiet);
    }
}

int Mp3FileReader::ReadHeaders(int &delay, int &padding) {
    short left[MaxFrames];
    short right[MaxFrames];
    // Kept over false syncs, so that what it has read is not read again.
    StreamStartSearch search(input_.get(), fileLength_);
    // A header that parses without a bit rate is a false sync: look again from where reading stopped.
    for (;;) {
        streamData_ = mp3data_struct{};
        NewDecoder();
        if (!decoder_)
            return -1;

        uint8_t buffer[HeaderReadSize];
        if (!ReadExact(buffer, 4))
            return -1;
        while (buffer[0] == 'I' && buffer[1] == 'D' && buffer[2] == '3') {
            if (!ReadExact(buffer + 4, 6))
                return -1;
            const uint32_t size = (buffer[6] & 0x7Fu) << 21 | (buffer[7] & 0x7Fu) << 14 |
                                  (buffer[8] & 0x7Fu) << 7 | (buffer[9] & 0x7Fu);
            if (size > MaxTagSize)
                return -1;
            if (fileLength_ >= 0) {
                const long position = std::ftell(input_.get());
                if (position < 0 || size > fileLength_ - position)
                    return -1;
            }
            auto tag = std::make_unique<Id3TagBuffer>();
            tag->bytes.resize(10 + size);
            std::memcpy(tag->bytes.data(), buffer, 10);
            if (size > 0 && !ReadExact(tag->bytes.data() + 10, size))
                return -1;
            id3Tag_ = std::move(tag);
            if (!ReadExact(buffer, 4))
                return -1;
        }

        // An album-id block: "AiD", 1, then its length including those 6 bytes.
        if (buffer[0] == 'A' && buffer[1] == 'i' && buffer[2] == 'D' && buffer[3] == 1) {
            uint8_t length[2];
            if (!ReadExact(length, 2))
                return -1;
            const int blockLength = length[0] | length[1] << 8;
            if (blockLength >= 6) {
                if (std::fseek(input_.get(), blockLength - 6, SEEK_CUR) != 0 || !ReadExact(buffer, 4))
                    return -1;
            } else if (std::fseek(input_.get(), -2, SEEK_CUR) != 0) {
                // Too short to be a block: its bytes are searched like any others.
                return -1;
            }
        }

        // The stream starts at the first run of frames that chain, which four bytes of junk cannot fake.
        const int64_t start = search.Find(static_cast<int64_t>(std::ftell(input_.get())) - 4, layer_);
        if (start < 0 || std::fseek(input_.get(), static_cast<long>(start), SEEK_SET) != 0 ||
            !ReadExact(buffer, 4))
            return -1;
        audioStart_ = start;
        const bool freeFormat = (buffer[2] & 0xF0) == 0;

        // Samples that come with the headers are dropped: the queue is not ready for them yet.
        int result =
            hip_decode1_headersB(decoder_.get(), buffer, 4, left, right, &streamData_, &delay, &padding);
        if (result == -1)
            return -1;
        while (!streamData_.header_parsed) {
            if (!ReadExact(buffer, HeaderReadSize))
                return -1;
            result = hip_decode1_headersB(decoder_.get(), buffer, HeaderReadSize, left, right, &streamData_,
                                          &delay, &padding);
            if (result == -1)
                return -1;
        }
        if (streamData_.bitrate == 0 && !freeFormat)
            continue;
        if (streamData_.totalframes < 1)
            streamData_.nsamp = UnknownTotal;
        return 0;
    }
}

int Mp3FileReader::Open(const std::wstring &path) {
    if (!context_)
        return 0;
    lame_set_num_samples(context_.get(), UnknownTotal);
    input_.reset(std::fopen(ToNativePath(path).c_str(), "rbe"));
    if (!input_)
        return 0;
    fileLength_ = GetOpenFileSize(input_.get());

    int delay = -1;
    int padding = -1;
    if (ReadHeaders(delay, padding) == -1 ||
        lame_set_num_channels(context_.get(), streamData_.stereo) == -1) {
        input_.reset();
        decoder_.reset();
        return 0;
    }
    lame_set_in_samplerate(context_.get(), streamData_.samplerate);
    lame_set_num_samples(context_.get(), streamData_.nsamp);

    if (lame_get_num_samples(context_.get()) == UnknownTotal && fileLength_ >= 0 && streamData_.bitrate > 0) {
        // Only the bytes from the first frame on are audio; tags in front of it are not.
        const int64_t audioBytes = fileLength_ - std::max<int64_t>(audioStart_, 0);
        const double seconds = static_cast<double>(audioBytes) * 8.0 / (streamData_.bitrate * 1000.0);
        const auto estimate = static_cast<unsigned long>(seconds * lame_get_in_samplerate(context_.get()));
        lame_set_num_samples(context_.get(), estimate);
        streamData_.nsamp = estimate;
    }

    int64_t skipStart = 0;
    int64_t skipEnd = 0;
    if (layer_ == 1 || layer_ == 2) {
        skipStart = LayerOneTwoDelay;
    } else if (delay >= 0 || padding >= 0) {
        if (delay >= 0)
            skipStart = delay + DecoderDelay;
        if (padding >= 0)
            skipEnd = padding - DecoderDelay;
    } else {
        skipStart = lame_get_encoder_delay(context_.get()) + DecoderDelay;
    }
    queue_.SetSkips(skipStart, skipEnd);

    const unsigned long total = lame_get_num_samples(context_.get());
    if (total != UnknownTotal) {
        const auto skips = static_cast<unsigned long>(queue_.GetSkipStart() + queue_.GetSkipEnd());
        lame_set_num_samples(context_.get(), skips < total ? total - skips : 0);
    }
    channels_ = streamData_.stereo;
    sampleRate_ = streamData_.samplerate;
    return 1;
}

unsigned long Mp3FileReader::GetTotalSamples() const {
    return lame_get_num_samples(context_.get());
}

int Mp3FileReader::DecodeFrame(short *left, short *right) {
    if (!decoder_ || !input_)
        return -1;
    uint8_t buffer[DecodeReadSize];
    // Data of an earlier read may still hold a frame.
    int result = hip_decode1_headers(decoder_.get(), buffer, 0, left, right, &streamData_);
    if (result != 0)
        return result;
    size_t got = 0;
    do {
        got = std::fread(buffer, 1, DecodeReadSize, input_.get());
        result = hip_decode1_headers(decoder_.get(), buffer, got, left, right, &streamData_);
        if (result > 0)
            return result;
    } while (got != 0 && result != -1);
    // The end of the input, or a stream the decoder gave up on.
    decoder_.reset();
    return -1;
}

int Mp3FileReader::ReadFrameSet(int32_t *left, int32_t *right) {
    short l[MaxFrames];
    short r[MaxFrames];
    const int n = DecodeFrame(l, r);
    if (n < 0) {
        std::fill(left, left + MaxFrames, 0);
        std::fill(right, right + MaxFrames, 0);
        return 0;
    }
    // A change of format in mid-stream ends the decoding there.
    if (streamData_.stereo != lame_get_num_channels(context_.get()) ||
        streamData_.samplerate != lame_get_in_samplerate(context_.get()))
        return -1;
    const int count = n < MaxFrames ? n : MaxFrames;
    for (int i = 0; i < count; ++i) {
        left[i] = l[i];
        right[i] = streamData_.stereo == 2 ? r[i] : 0;
    }
    return count;
}

int Mp3FileReader::ReadBlock(int32_t *left, int32_t *right) {
    int read = 0;
    int64_t available = 0;
    do {
        read = ReadFrameSet(frameLeft_, frameRight_);
        available = queue_.Add(frameLeft_, frameRight_, read);
    } while (available <= 0 && read > 0);
    if (read < 0)
        return read;
    return static_cast<int>(queue_.Take(left, right, available));
}
