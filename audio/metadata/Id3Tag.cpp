#include "audio/metadata/Id3Tag.h"

#include "audio/Id3TagCheck.h"
#include "foundation/ArrayHelpers.h"
#include "foundation/CodePage.h"

#include <cstring>
#include <map>
#include <memory>

ID3_TagFixed::~ID3_TagFixed() = default;

namespace {

// id3lib's frame ids by their ID3v2.3/2.4 and ID3v2.2 names, built from id3lib's own frame table.
ID3_FrameID FindFrameId(const std::string &textId) {
    static const std::map<std::string, ID3_FrameID> ids = [] {
        std::map<std::string, ID3_FrameID> map;
        ID3_FrameInfo info;
        for (int i = 1; i <= info.MaxFrameID(); ++i) {
            auto id = static_cast<ID3_FrameID>(i);
            if (const char *name = info.LongName(id); name && *name)
                map.emplace(name, id);
            if (const char *name = info.ShortName(id); name && *name)
                map.emplace(name, id);
        }
        return map;
    }();
    auto it = ids.find(textId);
    return it == ids.end() ? ID3FID_NOFRAME : it->second;
}

// Single-byte frames hold Windows-1252 text. Only the characters on which Windows-1252 and ISO-8859-1
// agree go into one, so that every reader sees the same text; anything else (the euro sign, typographic
// quotes, non-Latin scripts) makes the frame UTF-16 rather than lose the characters.
bool FitsSingleByteFrame(const std::wstring &text) {
    for (wchar_t c : text)
        if (!(c < 0x80 || (c >= 0xA0 && c <= 0xFF)))
            return false;
    return true;
}

// id3lib takes the units of a UTF-16 text as numbers and keeps them as big-endian byte pairs, but
// writes those pairs behind a little-endian byte-order mark. Handing it every unit with its two bytes
// swapped makes the written frame the correct little-endian text its mark announces.
std::vector<unicode_t> ToId3Units(const std::wstring &text) {
    std::u16string utf16 = codepage::ToUtf16(text);
    std::vector<unicode_t> units(utf16.size() + 1, 0);
    for (size_t i = 0; i < utf16.size(); ++i)
        units[i] = static_cast<unicode_t>((utf16[i] >> 8) | ((utf16[i] & 0xFF) << 8));
    return units;
}

void SetFrameText(ID3_Frame &frame, ID3_Field &field, const std::wstring &text) {
    ID3_Field *encoding = frame.GetField(ID3FN_TEXTENC);
    if (FitsSingleByteFrame(text)) {
        if (encoding)
            encoding->Set(static_cast<uint32>(ID3TE_ISO8859_1));
        field.SetEncoding(ID3TE_ISO8859_1);
        field.Set(codepage::ToAnsi(text).c_str());
    } else {
        if (encoding)
            encoding->Set(static_cast<uint32>(ID3TE_UTF16));
        field.SetEncoding(ID3TE_UTF16);
        field.Set(ToId3Units(text).data());
    }
}

// A narrow text up to its first zero byte.
std::string CutAtZero(const char *data, size_t size) {
    if (!data)
        return {};
    const void *zero = std::memchr(data, 0, size);
    return std::string(data, zero ? static_cast<const char *>(zero) - data : size);
}

} // namespace

Id3TagBuffer BuildId3Tag(const MetadataItemArray &items) {
    ID3_TagFixed tag;
    for (const MetadataItem &item : items) {
        ID3_FrameID id = FindFrameId(item.nativeId);
        if (id == ID3FID_NOFRAME)
            continue;
        if (!item.text.empty()) {
            auto frame = std::make_unique<ID3_Frame>(id);
            ID3_Field *text = frame->GetField(ID3FN_TEXT);
            if (!text)
                continue; // a frame without text, such as a URL frame
            SetFrameText(*frame, *text, item.text);
            tag.AttachFrame(frame.release());
        } else if (item.blob && item.blob->GetSize() > 0) {
            auto frame = std::make_unique<ID3_Frame>(id);
            ID3_Field *data = frame->GetField(ID3FN_DATA);
            if (!data)
                continue;
            data->Set(item.blob->bytes.data(), item.blob->bytes.size());
            if (item.nativeId == "APIC") {
                if (ID3_Field *description = frame->GetField(ID3FN_DESCRIPTION))
                    description->Set("cover");
                if (ID3_Field *type = frame->GetField(ID3FN_PICTURETYPE))
                    type->Set(static_cast<uint32>(item.blob->pictureType));
                if (ID3_Field *mime = frame->GetField(ID3FN_MIMETYPE))
                    mime->Set(item.blob->mimeType.c_str());
            }
            tag.AttachFrame(frame.release());
        }
    }

    Id3TagBuffer buffer;
    const size_t capacity = tag.Size() + 32768;
    auto bytes = NewFilledByteArray(static_cast<int64_t>(capacity), 0xFF);
    size_t rendered = tag.Render(bytes.get(), ID3TT_ID3V2);
    buffer.bytes.assign(bytes.get(), bytes.get() + std::min(rendered, capacity));
    buffer.kind = Id3TagBuffer::KindId3v2;
    return buffer;
}

std::wstring ReadId3FieldText(const ID3_Field &field) {
    switch (field.GetEncoding()) {
    case ID3TE_UTF16:
    case ID3TE_UTF16BE: {
        // The field keeps its units as big-endian byte pairs. They are read straight from its
        // buffer, within its size: id3lib's own Get copies one unit more than the text holds.
        const auto *bytes = reinterpret_cast<const uint8_t *>(field.GetRawUnicodeText());
        std::u16string text;
        for (size_t i = 0; bytes && i + 1 < field.Size(); i += 2) {
            char16_t c = static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1]);
            if (c == 0)
                break;
            text += c;
        }
        return codepage::FromUtf16(text);
    }
    case ID3TE_UTF8:
        return codepage::FromUtf8(CutAtZero(field.GetRawText(), field.Size()));
    default:
        // Single-byte frames are read as Windows-1252, the code page they are written in, rather
        // than through id3lib's conversion, which drops every byte above 0x7F.
        return codepage::FromAnsi(CutAtZero(field.GetRawText(), field.Size()));
    }
}

bool ParseId3Tag(const Id3TagBuffer &buffer, MetadataItemArray &items) {
    // id3lib trusts frame sizes and flags; a damaged tag must not reach it.
    if (!IsId3TagSafeToParse(buffer.bytes.data(), buffer.bytes.size()))
        return true;
    ID3_TagFixed tag;
    tag.Clear();
    tag.Parse(buffer.bytes.data(), buffer.bytes.size());
    std::unique_ptr<ID3_Tag::Iterator> frames(tag.CreateIterator());
    while (ID3_Frame *frame = frames->GetNext()) {
        const char *textId = frame->GetTextID();
        if (!textId || !*textId)
            continue;
        if (ID3_Field *text = frame->GetField(ID3FN_TEXT))
            items.emplace_back(nullptr, 3, textId, ReadId3FieldText(*text));
        if (ID3_Field *data = frame->GetField(ID3FN_DATA)) {
            auto blob = std::make_shared<MetadataBlob>(data->Size());
            if (data->Size() > 0 && data->GetRawBinary())
                std::memcpy(blob->bytes.data(), data->GetRawBinary(), data->Size());
            if (ID3_Field *mime = frame->GetField(ID3FN_MIMETYPE))
                blob->mimeType = codepage::ToAnsi(ReadId3FieldText(*mime));
            if (ID3_Field *type = frame->GetField(ID3FN_PICTURETYPE))
                blob->pictureType = static_cast<int>(type->Get());
            items.emplace_back(nullptr, 3, textId, std::wstring(), std::move(blob));
        }
    }
    return true;
}

#if defined(__SANITIZE_ADDRESS__)
// id3lib deletes its frame iterators through a base class without a virtual destructor whenever it
// renders or copies a tag; the sanitizer build would stop there on every tag it writes.
extern "C" const char *__asan_default_options() {
    return "new_delete_type_mismatch=0";
}
#endif
