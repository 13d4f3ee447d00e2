#pragma once
// The base of every settings group. A group declares each persisted member once in a static table of
// OptionsSetting declarations and loads, saves and defaults its members by code name through the typed
// operations below; the store behind it (the registry, or a JSON document) does not matter to it.
//
// A group overrides SetDefaults, Load(OptionsStore&) and Save(OptionsStore&, bool) and should say
//     using Options::Load;
//     using Options::Save;
// so that its own-store Load() and Save(bool) stay callable on it.
#include "settings/OptionsSetting.h"
#include "settings/OptionsStore.h"

#include <memory>
#include <string>
#include <vector>

class Options {
public:
    explicit Options(const OptionsSettingList *settings);
    Options(const OptionsSettingList *settings, std::shared_ptr<OptionsStore> store);
    // The same settings list, the other's store shared, no linked group.
    Options(const Options &other);
    // The other's store shared and its linked group taken over; the settings list stays.
    Options &operator=(const Options &other);
    virtual ~Options();

    virtual void SetDefaults() = 0;
    virtual void Load(OptionsStore &store) = 0;
    virtual void Save(OptionsStore &store, bool force) = 0;
    // From the own store; nothing without one.
    virtual void Load();
    // Into the own store (written out in one go); then, for a persistent store, the linked group
    // reloads. Returns whether the store is persistent and the values reached it; false without a store.
    virtual bool Save(bool force);
    virtual void SetLinkedOptions(Options *linked);
    // These three work on a JSON document of their own; the own store and linked group are not used.
    // Parse and type errors of the JSON library propagate.
    virtual bool LoadFromJsonText(const std::string &text);
    virtual bool LoadFromJsonFile(const std::wstring &path);
    // False when the file could not be written.
    virtual bool SaveToJsonFile(const std::wstring &path);
    virtual std::wstring Describe() const;

    const std::shared_ptr<OptionsStore> &GetStore() const { return store_; }
    Options *GetLinkedOptions() const { return linked_; }
    const OptionsSettingList *GetSettingsList() const { return settings_; }

    // Typed operations by code name. A name missing from the table leaves member and store untouched.
    void LoadInt(OptionsStore &store, const wchar_t *name, int &value) const;
    void SaveInt(OptionsStore &store, const wchar_t *name, int value) const;
    void LoadBool(OptionsStore &store, const wchar_t *name, bool &value) const;
    void SaveBool(OptionsStore &store, const wchar_t *name, bool value) const;
    void LoadFloat(OptionsStore &store, const wchar_t *name, float &value) const;
    void SaveFloat(OptionsStore &store, const wchar_t *name, float value) const;
    void LoadDouble(OptionsStore &store, const wchar_t *name, double &value) const;
    void SaveDouble(OptionsStore &store, const wchar_t *name, double value) const;
    void LoadString(OptionsStore &store, const wchar_t *name, std::wstring &value) const;
    void SaveString(OptionsStore &store, const wchar_t *name, const std::wstring &value) const;
    void LoadCString(OptionsStore &store, const wchar_t *name, std::wstring &value) const {
        LoadString(store, name, value);
    }
    void SaveCString(OptionsStore &store, const wchar_t *name, const std::wstring &value) const {
        SaveString(store, name, value);
    }
    void LoadWideText(OptionsStore &store, const wchar_t *name, std::wstring &value) const {
        LoadString(store, name, value);
    }
    void SaveWideText(OptionsStore &store, const wchar_t *name, const std::wstring &value) const {
        SaveString(store, name, value);
    }
    void LoadStringList(OptionsStore &store, const wchar_t *name, std::vector<std::wstring> &value) const;
    void SaveStringList(OptionsStore &store, const wchar_t *name,
                        const std::vector<std::wstring> &value) const;
    template <class E> void LoadEnum(OptionsStore &store, const wchar_t *name, E &value) const {
        if (const OptionsSetting *setting = settings_->Find(name))
            store.ReadEnum<E>(setting->GetKey(store.GetUsePrimaryKeys()), value,
                              static_cast<E>(setting->IntDefault));
    }
    template <class E> void SaveEnum(OptionsStore &store, const wchar_t *name, E value) const {
        if (const OptionsSetting *setting = settings_->Find(name))
            store.WriteEnum<E>(setting->GetKey(store.GetUsePrimaryKeys()), value);
    }

protected:
    // The key the store uses for the declaration of that code name; null when there is none.
    const wchar_t *FindKey(const OptionsStore &store, const wchar_t *name) const;
    const OptionsSetting *FindSetting(const wchar_t *name) const { return settings_->Find(name); }

private:
    const OptionsSettingList *settings_;
    std::shared_ptr<OptionsStore> store_;
    Options *linked_ = nullptr;
};
