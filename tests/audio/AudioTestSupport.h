#pragma once
// Shared by the audio tests: a builder for hand-made RIFF files and a reader of the key=value lines
// that the real command-line tools print; the temporary folder, whole-file reads and writes and the
// tool runner come from tests/support.
#include "tests/support/FileBytes.h"
#include "tests/support/LittleEndian.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRunner.h"

#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

namespace fs = std::filesystem;

using test_support::HaveTool;
using test_support::Le32;
using test_support::PutLe16;
using test_support::PutLe32;
using test_support::ReadBytes;
using test_support::RunTool;
using test_support::TempFolder;
using test_support::WriteBytes;

// A RIFF file put together chunk by chunk, with the sizes given explicitly where a test needs them
// wrong.
class RiffBuilder {
public:
    explicit RiffBuilder(const char *form = "WAVE") { form_.assign(form, form + 4); }

    // A chunk with its real size; padded to even unless told not to.
    RiffBuilder &Chunk(const char *id, const std::vector<uint8_t> &body, bool pad = true) {
        return ChunkWithSize(id, static_cast<uint32_t>(body.size()), body, pad);
    }
    RiffBuilder &ChunkWithSize(const char *id, uint32_t size, const std::vector<uint8_t> &body,
                               bool pad = true) {
        chunks_.insert(chunks_.end(), id, id + 4);
        PutLe32(chunks_, size);
        chunks_.insert(chunks_.end(), body.begin(), body.end());
        if (pad && (body.size() & 1))
            chunks_.push_back(0);
        return *this;
    }
    RiffBuilder &Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
        std::vector<uint8_t> b;
        uint16_t align = uint16_t(bits * channels / 8);
        PutLe16(b, tag);
        PutLe16(b, channels);
        PutLe32(b, rate);
        PutLe32(b, rate * align);
        PutLe16(b, align);
        PutLe16(b, bits);
        return Chunk("fmt ", b);
    }
    RiffBuilder &Raw(const std::vector<uint8_t> &bytes) {
        chunks_.insert(chunks_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // The file; the RIFF size is the real one unless given.
    std::vector<uint8_t> Build(int64_t riffSize = -1) const {
        std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
        PutLe32(out, riffSize >= 0 ? uint32_t(riffSize) : uint32_t(4 + chunks_.size()));
        out.insert(out.end(), form_.begin(), form_.end());
        out.insert(out.end(), chunks_.begin(), chunks_.end());
        return out;
    }

private:
    std::vector<uint8_t> form_;
    std::vector<uint8_t> chunks_;
};

// 16-bit samples as little-endian bytes.
inline std::vector<uint8_t> Pcm16(const std::vector<int16_t> &samples) {
    std::vector<uint8_t> b;
    for (int16_t s : samples)
        PutLe16(b, uint16_t(s));
    return b;
}

// The value of "key=" in key=value lines (ffprobe's default writer, sox --i's "Key : value").
inline std::string FindValue(const std::string &text, const std::string &key) {
    size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == '\n') {
            size_t end = text.find('\n', at);
            return text.substr(at + key.size(),
                               end == std::string::npos ? std::string::npos : end - at - key.size());
        }
        ++at;
    }
    return {};
}

} // namespace audiotest
