/*
 * Builds the declarations of settings tables and answers lookups in them. The type of the default
 * selects a public constructor, which delegates to the private one for the common fields and then
 * fills the default fields of its kind; the others stay zero, false or empty. A list gathers
 * pointers to such declarations, and its lookup by code name serves both the default getters here
 * and the load and save operations of the groups.
 */
#include "settings/OptionsSetting.h"

#include "settings/CDummyOptions.h"

namespace {

// Shifts only A to Z, so 'M' becomes 'm' while accented letters keep their case and the result
// does not depend on the locale.
wchar_t LowerAscii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
}

// A null equals only another null. The loop ends at the shorter text's terminator, so "Mode"
// against "Mode2" compares the terminator with '2' and fails.
bool EqualNoCase(const wchar_t *a, const wchar_t *b) {
    if (!a || !b)
        return a == b;
    for (; *a && *b; ++a, ++b)
        if (LowerAscii(*a) != LowerAscii(*b))
            return false;
    return *a == *b;
}

} // namespace

// The KindTag wrapper keeps this overload apart from the public int constructor, which a bare kind
// number would select. ElementPrototype starts at the shared dummy, so it is set for every kind.
OptionsSetting::OptionsSetting(const wchar_t *codeName, const wchar_t *key, const wchar_t *alternativeKey,
                               KindTag kind)
    : CodeName(codeName), Key(key), AlternativeKey(alternativeKey), Kind(kind.kind),
      ElementPrototype(&CDummyOptions::GetInstance()) {}

OptionsSetting::OptionsSetting(const wchar_t *codeName, const wchar_t *key, const wchar_t *alternativeKey,
                               const wchar_t *text)
    : OptionsSetting(codeName, key, alternativeKey, KindTag{KindText}) {
    // A std::wstring must not be built from a null pointer, so null becomes an empty text.
    TextDefault = text ? text : L"";
}

OptionsSetting::OptionsSetting(const wchar_t *codeName, const wchar_t *key, const wchar_t *alternativeKey,
                               const std::wstring &text)
    : OptionsSetting(codeName, key, alternativeKey, KindTag{KindText}) {
    TextDefault = text;
}

OptionsSetting::OptionsSetting(const wchar_t *codeName, const wchar_t *key, const wchar_t *alternativeKey,
                               int value)
    : OptionsSetting(codeName, key, alternativeKey, KindTag{KindNumber}) {
    IntDefault = value;
    // Any nonzero number counts as on: -1 gives true.
    BoolDefault = value != 0;
}

// The literal must be a real one: 1 instead of 1.0 would select the int constructor and leave both
// real defaults at 0.
OptionsSetting::OptionsSetting(const wchar_t *codeName, const wchar_t *key, const wchar_t *alternativeKey,
                               double value)
    : OptionsSetting(codeName, key, alternativeKey, KindTag{KindReal}) {
    FloatDefault = static_cast<float>(value);
    DoubleDefault = value;
}

OptionsSetting::OptionsSetting(const wchar_t *codeName, const wchar_t *key, const wchar_t *alternativeKey,
                               bool value)
    : OptionsSetting(codeName, key, alternativeKey, KindTag{KindSwitch}) {
    IntDefault = value ? 1 : 0;
    BoolDefault = value;
}

OptionsSetting::OptionsSetting(const wchar_t *codeName, const wchar_t *key, const wchar_t *alternativeKey,
                               OptionsListPrototype list)
    : OptionsSetting(codeName, key, alternativeKey, KindTag{KindList}) {
    if (list.prototype)
        ElementPrototype = list.prototype;
}

// An alternative key that is null or empty falls back to Key, so such a setting shares one stored
// value between both sections.
const wchar_t *OptionsSetting::GetKey(bool usePrimaryKeys) const {
    if (usePrimaryKeys || !AlternativeKey || !*AlternativeKey)
        return Key;
    return AlternativeKey;
}

// Only addresses are stored, so the array must outlive the list.
OptionsSettingList::OptionsSettingList(const OptionsSetting *first, size_t count) {
    settings_.reserve(count);
    for (size_t i = 0; i < count; ++i)
        settings_.push_back(first + i);
}

const OptionsSettingList &OptionsSettingList::GetEmpty() {
    static const OptionsSettingList empty;
    return empty;
}

// The search runs in table order, so of two code names differing only in case the first wins.
const OptionsSetting *OptionsSettingList::Find(const wchar_t *name) const {
    for (const OptionsSetting *setting : settings_)
        if (EqualNoCase(setting->CodeName, name))
            return setting;
    return nullptr;
}

// The kind is not checked: asked for a text or real declaration, this yields its untouched
// IntDefault of 0.
void OptionsSettingList::GetIntDefault(const wchar_t *name, int &value) const {
    if (const OptionsSetting *setting = Find(name))
        value = setting->IntDefault;
}

void OptionsSettingList::GetBoolDefault(const wchar_t *name, bool &value) const {
    if (const OptionsSetting *setting = Find(name))
        value = setting->BoolDefault;
}

void OptionsSettingList::GetFloatDefault(const wchar_t *name, float &value) const {
    if (const OptionsSetting *setting = Find(name))
        value = setting->FloatDefault;
}

void OptionsSettingList::GetDoubleDefault(const wchar_t *name, double &value) const {
    if (const OptionsSetting *setting = Find(name))
        value = setting->DoubleDefault;
}

void OptionsSettingList::GetStringDefault(const wchar_t *name, std::wstring &value) const {
    if (const OptionsSetting *setting = Find(name))
        value = setting->TextDefault;
}
