/*
 * Creates binary tag values and appends items whose native id is derived from the field's row,
 * refusing those without a value or an id.
 */
#include "audio/metadata/MetadataItem.h"

MetadataBlob::MetadataBlob(uint64_t size) : bytes(size, 0) {}

// The caller must supply at least size readable bytes.
MetadataBlob::MetadataBlob(const uint8_t *data, uint64_t size, std::string mimeType, int pictureType)
    : bytes(data, data + size), mimeType(std::move(mimeType)), pictureType(pictureType) {}

bool MetadataItemArray::AddFieldText(int scheme, const MetadataField &field, const std::wstring &text) {
    std::string id = field.GetNativeId(scheme);
    if (text.empty() || id.empty())
        return false;
    // The item keeps only the row's address, so the field must outlive it.
    emplace_back(&field, scheme, std::move(id), text);
    return true;
}

bool MetadataItemArray::AddFieldBlob(int scheme, const MetadataField &field,
                                     std::shared_ptr<MetadataBlob> blob) {
    std::string id = field.GetNativeId(scheme);
    // An empty id also refuses the blob: a picture has none in RIFF INFO.
    if (!blob || blob->GetSize() == 0 || id.empty())
        return false;
    emplace_back(&field, scheme, std::move(id), std::wstring(), std::move(blob));
    return true;
}
