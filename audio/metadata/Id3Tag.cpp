#include "audio/metadata/Id3Tag.h"

#include "audio/Id3TagCheck.h"
#include "audio/metadata/Id3Genres.h"
#include "foundation/CodePage.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/privateframe.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfile.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/unknownframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <type_traits>

namespace {

namespace id3 = TagLib::ID3v2;

// The ID3v2.3/2.4 frames the program writes an item as; any other id leaves the item out, so a name
// taken from another tag scheme never becomes a frame of its own.
bool IsKnownFrameId(const std::string &id) {
    static const std::set<std::string> ids = {
        "AENC", "APIC", "ASPI", "COMM", "COMR", "ENCR", "EQU2", "EQUA", "ETCO", "GEOB", "GRID", "IPLS",
        "LINK", "MCDI", "MLLT", "OWNE", "PRIV", "PCNT", "POPM", "POSS", "RBUF", "RVA2", "RVAD", "RVRB",
        "SEEK", "SIGN", "SYLT", "SYTC", "TALB", "TBPM", "TCOM", "TCON", "TCOP", "TDAT", "TDEN", "TDLY",
        "TDOR", "TDRC", "TDRL", "TDTG", "TIPL", "TENC", "TEXT", "TFLT", "TIME", "TIT1", "TIT2", "TIT3",
        "TKEY", "TLAN", "TLEN", "TMCL", "TMED", "TMOO", "TOAL", "TOFN", "TOLY", "TOPE", "TORY", "TOWN",
        "TPE1", "TPE2", "TPE3", "TPE4", "TPOS", "TPRO", "TPUB", "TRCK", "TRDA", "TRSN", "TRSO", "TSIZ",
        "TSOA", "TSOP", "TSOT", "TSRC", "TSSE", "TSST", "TXXX", "TYER", "UFID", "USER", "USLT", "WCOM",
        "WCOP", "WOAF", "WOAR", "WOAS", "WORS", "WPAY", "WPUB", "WXXX"};
    return ids.count(id) > 0;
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

TagLib::String::Type EncodingFor(const std::wstring &text) {
    return FitsSingleByteFrame(text) ? TagLib::String::Latin1 : TagLib::String::UTF16;
}

TagLib::String ToTagString(const std::wstring &text) {
    if (FitsSingleByteFrame(text))
        return TagLib::String(codepage::ToAnsi(text), TagLib::String::Latin1);
    return TagLib::String(codepage::ToUtf8(text), TagLib::String::UTF8);
}

// The library keeps a frame's text-encoding byte as it came, so a damaged frame gives a value none of
// its encodings has. The value is looked at as a number before it is used as the library's type; an
// unknown one is read as single-byte text.
TagLib::String::Type CheckedEncoding(TagLib::String::Type declared) {
    std::underlying_type_t<TagLib::String::Type> raw;
    std::memcpy(&raw, &declared, sizeof raw);
    switch (raw) {
    case TagLib::String::UTF16:
    case TagLib::String::UTF16BE:
    case TagLib::String::UTF8:
    case TagLib::String::UTF16LE:
        return static_cast<TagLib::String::Type>(raw);
    default:
        return TagLib::String::Latin1;
    }
}

// The text of a string that a frame declared in the given encoding. Single-byte text is read as
// Windows-1252, the code page it is written in: the library reads it as ISO-8859-1, one character per
// byte, so the bytes come back unchanged.
std::wstring FromTagString(const TagLib::String &text, TagLib::String::Type encoding) {
    std::wstring out = encoding == TagLib::String::Latin1 ? codepage::FromAnsi(text.to8Bit(false))
                                                          : codepage::FromUtf8(text.to8Bit(true));
    // A text ends at its first zero, as every reader of single-valued frames shows it.
    if (size_t zero = out.find(L'\0'); zero != std::wstring::npos)
        out.resize(zero);
    return out;
}

std::unique_ptr<id3::Frame> MakeTextFrame(const MetadataItem &item) {
    const TagLib::String::Type encoding = EncodingFor(item.text + item.description);
    const TagLib::ByteVector id(item.nativeId.data(), static_cast<unsigned int>(item.nativeId.size()));
    if (item.nativeId == "TXXX") {
        auto frame = std::make_unique<id3::UserTextIdentificationFrame>(encoding);
        frame->setDescription(ToTagString(item.description));
        frame->setText(ToTagString(item.text));
        return frame;
    }
    if (item.nativeId == "COMM") {
        // Readers drop comments without a language.
        auto frame = std::make_unique<id3::CommentsFrame>(encoding);
        frame->setLanguage("eng");
        frame->setText(ToTagString(item.text));
        return frame;
    }
    if (item.nativeId == "USLT") {
        auto frame = std::make_unique<id3::UnsynchronizedLyricsFrame>(encoding);
        frame->setLanguage("eng");
        frame->setText(ToTagString(item.text));
        return frame;
    }
    if (item.nativeId[0] == 'T') {
        auto frame = std::make_unique<id3::TextIdentificationFrame>(id, encoding);
        frame->setText(ToTagString(item.text));
        return frame;
    }
    return nullptr; // a frame without text, such as a URL frame
}

std::unique_ptr<id3::Frame> MakePictureFrame(const MetadataItem &item) {
    if (item.nativeId != "APIC")
        return nullptr;
    auto frame = std::make_unique<id3::AttachedPictureFrame>();
    frame->setTextEncoding(TagLib::String::Latin1);
    frame->setDescription("cover");
    frame->setMimeType(TagLib::String(item.blob->mimeType, TagLib::String::Latin1));
    frame->setType(static_cast<id3::AttachedPictureFrame::Type>(item.blob->pictureType));
    frame->setPicture(TagLib::ByteVector(reinterpret_cast<const char *>(item.blob->bytes.data()),
                                         static_cast<unsigned int>(item.blob->bytes.size())));
    return frame;
}

void PutSyncSafe(std::vector<uint8_t> &out, uint32_t n) {
    for (int shift : {21, 14, 7, 0})
        out.push_back(static_cast<uint8_t>((n >> shift) & 0x7F));
}

// A tag read from memory: the library reads tags through its file interface.
class MemoryFile : public TagLib::File {
public:
    explicit MemoryFile(TagLib::IOStream *stream) : TagLib::File(stream) {}
    TagLib::Tag *tag() const override { return nullptr; }
    TagLib::AudioProperties *audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

// The library's frame header type, which it keeps to itself and its frame factory.
template <class> struct FirstArgument;
template <class R, class C, class A> struct FirstArgument<R (C::*)(A) const> { using type = A; };
struct FrameFactoryAccess : id3::FrameFactory {
    using HeaderPointer = FirstArgument<decltype(&FrameFactoryAccess::updateFrame)>::type;
};

// Frames of ID3v2.3 and v2.4 tags keep the ids they were written with, as the tags of this program and
// the field map name them ("TYER" stays "TYER"); ID3v2.2 frames take their four-letter names.
class KeepIdsFrameFactory : public id3::FrameFactory {
protected:
    bool updateFrame(FrameFactoryAccess::HeaderPointer header) const override {
        if (header->version() >= 3)
            return true;
        return id3::FrameFactory::updateFrame(header);
    }
};

// The bytes of the tag at the start of the buffer: header, body and a v2.4 footer.
size_t TagLength(const std::vector<uint8_t> &bytes) {
    size_t size = 10 + (size_t(bytes[6]) << 21 | size_t(bytes[7]) << 14 | size_t(bytes[8]) << 7 | bytes[9]);
    if (bytes[3] == 4 && (bytes[5] & 0x10))
        size += 10;
    return std::min(size, bytes.size());
}

// The library skips an ID3v2.3 extended header by its size field alone, four bytes short of its end,
// and then finds no frames: the header (which holds nothing the items need) is taken out first.
void WithoutV23ExtendedHeader(TagLib::ByteVector &tag) {
    if (tag.size() < 14 || tag[3] != 3 || !(tag[5] & 0x40) || (tag[5] & 0x80))
        return;
    const auto *b = reinterpret_cast<const uint8_t *>(tag.data());
    const uint64_t extended =
        (uint64_t(b[10]) << 24 | uint64_t(b[11]) << 16 | uint64_t(b[12]) << 8 | b[13]) + 4;
    const size_t bodySize = size_t(b[6]) << 21 | size_t(b[7]) << 14 | size_t(b[8]) << 7 | b[9];
    if (extended > bodySize || 10 + bodySize > tag.size())
        return;
    const auto rest = static_cast<uint32_t>(bodySize - extended);
    TagLib::ByteVector header = tag.mid(0, 6);
    header[5] = static_cast<char>(header[5] & ~0x40);
    for (int shift : {21, 14, 7, 0})
        header.append(static_cast<char>((rest >> shift) & 0x7F));
    tag = header + tag.mid(static_cast<unsigned int>(10 + extended), rest);
}

// The genre as a name: the library turns "(17)" into "17".
std::wstring GenreText(const std::wstring &text) {
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), iswdigit))
        return text;
    const ID3GenreList &genres = ID3GenreArray();
    size_t number = std::stoul(text);
    return number < genres.size() ? genres[number].name : text;
}

void AddTextItem(MetadataItemArray &items, const std::string &frameId, int version, std::wstring text) {
    std::string id = frameId;
    // The date of ID3v2.4 (and of ID3v2.2 as the library reads it) is the year field of ID3v2.3.
    if (id == "TDRC")
        id = "TYER";
    else if (id == "TDOR" && version < 4)
        id = "TORY";
    if (id == "TCON")
        text = GenreText(text);
    items.emplace_back(nullptr, 3, id, std::move(text));
}

std::shared_ptr<MetadataBlob> MakeBlob(const TagLib::ByteVector &bytes) {
    return std::make_shared<MetadataBlob>(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(),
                                          std::string(), 0);
}

void AddFrameItems(const id3::Frame &frame, int version, MetadataItemArray &items) {
    const TagLib::ByteVector rawId = frame.frameID();
    const std::string id(rawId.data(), rawId.size());
    if (const auto *user = dynamic_cast<const id3::UserTextIdentificationFrame *>(&frame)) {
        TagLib::StringList fields = user->fieldList();
        std::wstring value =
            fields.size() > 1 ? FromTagString(fields[1], CheckedEncoding(user->textEncoding())) : L"";
        items.emplace_back(nullptr, 3, id, std::move(value));
        items.back().description = FromTagString(user->description(), CheckedEncoding(user->textEncoding()));
    } else if (const auto *text = dynamic_cast<const id3::TextIdentificationFrame *>(&frame)) {
        TagLib::StringList fields = text->fieldList();
        AddTextItem(items, id, version,
                    fields.isEmpty() ? L"" : FromTagString(fields[0], CheckedEncoding(text->textEncoding())));
    } else if (const auto *comment = dynamic_cast<const id3::CommentsFrame *>(&frame)) {
        items.emplace_back(nullptr, 3, id,
                           FromTagString(comment->text(), CheckedEncoding(comment->textEncoding())));
    } else if (const auto *lyrics = dynamic_cast<const id3::UnsynchronizedLyricsFrame *>(&frame)) {
        items.emplace_back(nullptr, 3, id,
                           FromTagString(lyrics->text(), CheckedEncoding(lyrics->textEncoding())));
    } else if (const auto *picture = dynamic_cast<const id3::AttachedPictureFrame *>(&frame)) {
        auto blob = MakeBlob(picture->picture());
        blob->mimeType = picture->mimeType().to8Bit(false);
        blob->pictureType = static_cast<int>(picture->type());
        items.emplace_back(nullptr, 3, "APIC", std::wstring(), std::move(blob));
    } else if (const auto *object = dynamic_cast<const id3::GeneralEncapsulatedObjectFrame *>(&frame)) {
        auto blob = MakeBlob(object->object());
        blob->mimeType = object->mimeType().to8Bit(false);
        items.emplace_back(nullptr, 3, id, std::wstring(), std::move(blob));
    } else if (const auto *priv = dynamic_cast<const id3::PrivateFrame *>(&frame)) {
        items.emplace_back(nullptr, 3, id, std::wstring(), MakeBlob(priv->data()));
    } else if (const auto *ufid = dynamic_cast<const id3::UniqueFileIdentifierFrame *>(&frame)) {
        items.emplace_back(nullptr, 3, id, std::wstring(), MakeBlob(ufid->identifier()));
    } else if (const auto *unknown = dynamic_cast<const id3::UnknownFrame *>(&frame);
               unknown && id == "MCDI") {
        items.emplace_back(nullptr, 3, id, std::wstring(), MakeBlob(unknown->data()));
    }
}

} // namespace

Id3TagBuffer BuildId3Tag(const MetadataItemArray &items) {
    std::vector<uint8_t> frames;
    for (const MetadataItem &item : items) {
        if (!IsKnownFrameId(item.nativeId))
            continue;
        std::unique_ptr<id3::Frame> frame;
        if (!item.text.empty())
            frame = MakeTextFrame(item);
        else if (item.blob && item.blob->GetSize() > 0)
            frame = MakePictureFrame(item);
        if (!frame)
            continue;
        // Rendered one frame at a time, so that every frame goes out as built: the library's own
        // whole-tag conversion to v2.3 would drop or rewrite some. The library renders a frame header
        // of v2.4; v2.3 differs only in its size, a plain big-endian number where v2.4 is sync-safe.
        TagLib::ByteVector rendered = frame->render();
        if (rendered.size() < 10)
            continue;
        const uint32_t size = rendered.size() - 10;
        for (int i = 0; i < 4; ++i)
            rendered[4 + i] = static_cast<char>(size >> (24 - 8 * i));
        frames.insert(frames.end(), rendered.begin(), rendered.end());
    }

    Id3TagBuffer buffer;
    if (frames.empty())
        return buffer; // no tag at all rather than one without frames
    // Room to grow in place, as tag writers leave it.
    constexpr size_t Padding = 1024;
    buffer.bytes = {'I', 'D', '3', 3, 0, 0};
    PutSyncSafe(buffer.bytes, static_cast<uint32_t>(frames.size() + Padding));
    buffer.bytes.insert(buffer.bytes.end(), frames.begin(), frames.end());
    buffer.bytes.resize(buffer.bytes.size() + Padding, 0);
    buffer.kind = Id3TagBuffer::KindId3v2;
    return buffer;
}

bool ParseId3Tag(const Id3TagBuffer &buffer, MetadataItemArray &items) {
    // The library is fuzzed upstream, but a tag that claims more bytes than it has, or frames larger
    // than itself, is refused before it gets there.
    if (!IsId3TagSafeToParse(buffer.bytes.data(), buffer.bytes.size()))
        return true;
    const size_t length = TagLength(buffer.bytes);
    TagLib::ByteVector bytes(reinterpret_cast<const char *>(buffer.bytes.data()),
                             static_cast<unsigned int>(length));
    WithoutV23ExtendedHeader(bytes);
    TagLib::ByteVectorStream stream(bytes);
    MemoryFile file(&stream);
    static const KeepIdsFrameFactory factory;
    id3::Tag tag(&file, 0, &factory);
    const int version = static_cast<int>(tag.header()->majorVersion());
    for (const id3::Frame *frame : tag.frameList())
        AddFrameItems(*frame, version, items);
    return true;
}
