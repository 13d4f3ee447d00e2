#include "audio/RiffChunkInfo.h"

#include "foundation/CodePage.h"

#include <cstring>
#include <vector>

namespace {

// INFO text carries no encoding of its own. Programs that write UTF-8 there are common, and UTF-8 text
// of any length is rarely also sensible Windows-1252, so valid UTF-8 is read as such.
std::wstring ReadInfoText(std::string_view bytes) {
    std::wstring utf8 = codepage::FromUtf8(bytes);
    if (codepage::ToUtf8(utf8) == bytes)
        return utf8;
    return codepage::FromAnsi(bytes);
}

// Windows-1252 where it holds every character, as older readers expect; UTF-8 rather than "?" for the
// rest.
std::string WriteInfoText(const std::wstring &text) {
    unsigned char byte;
    for (wchar_t c : text)
        if (!codepage::WideToAnsi(c, byte))
            return codepage::ToUtf8(text);
    return codepage::ToAnsi(text);
}

} // namespace

RiffChunkInfo::RiffChunkInfo(RiffFile *owner, const RiffChunkId &id, uint64_t dataOffset, uint64_t size)
    : RiffChunk(owner, id, dataOffset, size) {}

RiffChunkInfo::RiffChunkInfo(RiffFile *owner) : RiffChunk(owner, MakeRiffChunkId("INFO"), 16) {}

RiffChunkInfo::~RiffChunkInfo() = default;

int RiffChunkInfo::ParseData() {
    const uint8_t *body = LoadBody();
    if (!body)
        return 0;
    uint64_t size = GetSize();
    uint64_t at = 0;
    while (at < size) {
        if (at & 1)
            ++at; // items start at even offsets
        if (size - at < 4 || at >= size)
            break;
        const char *idBytes = reinterpret_cast<const char *>(body + at);
        std::string id(idBytes, strnlen(idBytes, 4));
        at += 4;
        if (size - at < 4)
            break;
        uint32_t length = uint32_t(body[at]) | uint32_t(body[at + 1]) << 8 | uint32_t(body[at + 2]) << 16 |
                          uint32_t(body[at + 3]) << 24;
        at += 4;
        if (size - at < length)
            break;
        const char *text = reinterpret_cast<const char *>(body + at);
        std::wstring wide = ReadInfoText(std::string_view(text, strnlen(text, length)));
        items_.push_back(MetadataItem(nullptr, TagSchemeRiffInfo, std::move(id), std::move(wide)));
        at += length;
    }
    return 1;
}

int RiffChunkInfo::BuildData() {
    std::vector<uint8_t> out;
    out.reserve(8192);
    for (const MetadataItem &item : items_) {
        if (out.size() & 1)
            out.push_back(0);
        RiffChunkId id = MakeRiffChunkId(item.nativeId);
        out.insert(out.end(), id.begin(), id.end());
        std::string text = WriteInfoText(item.text);
        uint32_t length = static_cast<uint32_t>(text.size() + 1);
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(length >> (8 * i)));
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    uint8_t *body = AllocateBody(out.size());
    if (!out.empty())
        std::memcpy(body, out.data(), out.size());
    return 1;
}
