#pragma once
// One declaration of a settings group's table (the name the code uses, the key the stores use, the
// batch section's alternative key, the kind and the defaults), and the list of one group's
// declarations. The form of the default chooses the kind:
//
//   {L"PreSilence", L"PreSilence", L"", L"0"}                          text
//   {L"InputDevice", L"InputDevice", L"", -1}                          number (switch default v != 0)
//   {L"TempMode", L"Temp Mode", L"", TempFolderMode::SystemTemp}       number, enumerated
//   {L"RecordConvertRatio", L"Convert Ratio", L"", 1.0}                real
//   {L"AutoSave", L"AutoSave", L"", false}                             switch
//   {L"artists", L"artists", L"", OptionsListPrototype{...}}            list of records (see OptionsList.h)
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

class Options;

// The static list instance of a list declaration's element type.
struct OptionsListPrototype {
    Options *prototype;
};

class OptionsSetting {
public:
    enum SettingKind : int { KindText = 0, KindNumber = 1, KindReal = 2, KindSwitch = 4, KindList = 5 };

    OptionsSetting(const wchar_t *codeName, const wchar_t *key, const wchar_t *alternativeKey,
                   const wchar_t *text);
    OptionsSetting(const wchar_t *codeName, const wchar_t *key, const wchar_t *alternativeKey,
                   const std::wstring &text);
    OptionsSetting(const wchar_t *codeName, const wchar_t *key, const wchar_t *alternativeKey, int value);
    template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
    OptionsSetting(const wchar_t *codeName, const wchar_t *key, const wchar_t *alternativeKey, E value)
        : OptionsSetting(codeName, key, alternativeKey, KindTag{KindNumber}) {
        IntDefault = static_cast<int>(value);
    }
    OptionsSetting(const wchar_t *codeName, const wchar_t *key, const wchar_t *alternativeKey, double value);
    OptionsSetting(const wchar_t *codeName, const wchar_t *key, const wchar_t *alternativeKey, bool value);
    OptionsSetting(const wchar_t *codeName, const wchar_t *key, const wchar_t *alternativeKey,
                   OptionsListPrototype list);

    // The key a store uses: the alternative key when the store asks for it and there is one.
    const wchar_t *GetKey(bool usePrimaryKeys) const;

    const wchar_t *CodeName;
    const wchar_t *Key;
    const wchar_t *AlternativeKey;
    int Kind;
    float FloatDefault = 0;
    double DoubleDefault = 0;
    int IntDefault = 0;
    // The default of text members, whichever text type they are.
    std::wstring TextDefault;
    bool BoolDefault = false;
    // The list instance of a list declaration; the shared CDummyOptions for every other one.
    Options *ElementPrototype;

private:
    struct KindTag {
        int kind;
    };
    OptionsSetting(const wchar_t *codeName, const wchar_t *key, const wchar_t *alternativeKey, KindTag kind);
};

// The declarations of one group, in table order. Holds pointers only; the declarations are statics of
// the group.
class OptionsSettingList {
public:
    OptionsSettingList() = default;
    OptionsSettingList(const OptionsSetting *first, size_t count);
    template <size_t N>
    explicit OptionsSettingList(const OptionsSetting (&settings)[N]) : OptionsSettingList(settings, N) {}

    // The list without declarations that CDummyOptions and every OptionsList<T> share.
    static const OptionsSettingList &GetEmpty();

    size_t GetSize() const { return settings_.size(); }
    const OptionsSetting *GetAt(size_t index) const { return settings_[index]; }
    // The first declaration whose code name equals name without regard to ASCII case; null when none.
    const OptionsSetting *Find(const wchar_t *name) const;

    // Each copies the declared default of that code name into value; an unknown name leaves it as it is.
    void GetIntDefault(const wchar_t *name, int &value) const;
    void GetBoolDefault(const wchar_t *name, bool &value) const;
    void GetFloatDefault(const wchar_t *name, float &value) const;
    void GetDoubleDefault(const wchar_t *name, double &value) const;
    void GetStringDefault(const wchar_t *name, std::wstring &value) const;
    void GetCStringDefault(const wchar_t *name, std::wstring &value) const { GetStringDefault(name, value); }
    void GetWideTextDefault(const wchar_t *name, std::wstring &value) const { GetStringDefault(name, value); }
    template <class E> void GetEnumDefault(const wchar_t *name, E &value) const {
        if (const OptionsSetting *setting = Find(name))
            value = static_cast<E>(setting->IntDefault);
    }

private:
    std::vector<const OptionsSetting *> settings_;
};
