/*
 * Keeps the type, size and addresses of one release image and moves them to and from an
 * OptionsStore. It holds no picture data, only the addresses as text. Load and Save use the same
 * setting names, which have to match the table that also supplies the defaults.
 */
#include "lookup/models/DiscogsImage.h"

const OptionsSettingList &DiscogsImage::GetSettingsList() {
    static const OptionsSetting settings[] = {
        {L"Type", L"type", L"", L"primary"}, {L"Width", L"width", L"", 0},
        {L"Height", L"height", L"", 0},      {L"ResourceUrl", L"resource_url", L"", L""},
        {L"Uri", L"uri", L"", L""},          {L"Uri150", L"uri150", L"", L""},
    };
    static const OptionsSettingList list(settings);
    return list;
}

DiscogsImage::DiscogsImage() : Options(&GetSettingsList()) {
    SetDefaults();
}

// The base is built with the settings list first; the assignment then fills in the fields.
DiscogsImage::DiscogsImage(const DiscogsImage &other) : Options(&GetSettingsList()) {
    *this = other;
}

DiscogsImage &DiscogsImage::operator=(const DiscogsImage &other) {
    Options::operator=(other);
    Type = other.Type;
    Width = other.Width;
    Height = other.Height;
    ResourceUrl = other.ResourceUrl;
    Uri = other.Uri;
    Uri150 = other.Uri150;
    return *this;
}

// Type starts as "primary" and both sizes as 0, as the table says.
void DiscogsImage::SetDefaults() {
    const OptionsSettingList &list = GetSettingsList();
    list.GetStringDefault(L"Type", Type);
    list.GetIntDefault(L"Width", Width);
    list.GetIntDefault(L"Height", Height);
    list.GetStringDefault(L"ResourceUrl", ResourceUrl);
    list.GetStringDefault(L"Uri", Uri);
    list.GetStringDefault(L"Uri150", Uri150);
}

void DiscogsImage::Load(OptionsStore &store) {
    LoadString(store, L"Type", Type);
    LoadInt(store, L"Width", Width);
    LoadInt(store, L"Height", Height);
    LoadString(store, L"ResourceUrl", ResourceUrl);
    LoadString(store, L"Uri", Uri);
    LoadString(store, L"Uri150", Uri150);
}

// Width and Height go through the integer calls, as in Load; the force argument has no effect on
// what is written.
void DiscogsImage::Save(OptionsStore &store, bool) {
    SaveString(store, L"Type", Type);
    SaveInt(store, L"Width", Width);
    SaveInt(store, L"Height", Height);
    SaveString(store, L"ResourceUrl", ResourceUrl);
    SaveString(store, L"Uri", Uri);
    SaveString(store, L"Uri150", Uri150);
}
