/*
 * Carries values between a settings group and a store. The parameterless Load and Save(bool) use
 * the group's own shared store and hand over to the derived group's overloads, which call the
 * typed operations once per member. Each of those finds the declaration by code name, lets the
 * store choose between primary and alternative key, and passes the declared default along when
 * reading. The JSON functions run the same overloads against a temporary document.
 */
#include "settings/Options.h"

#include "settings/OptionsStoreJson.h"

Options::Options(const OptionsSettingList *settings) : settings_(settings) {}

Options::Options(const OptionsSettingList *settings, std::shared_ptr<OptionsStore> store)
    : settings_(settings), store_(std::move(store)) {}

Options::Options(const Options &other) : settings_(other.settings_), store_(other.store_) {}

// The settings list is left alone because it describes the members of the target's own type. The
// linked group is a plain pointer that is not owned, so it must outlive every group that refers to
// it.
Options &Options::operator=(const Options &other) {
    if (this != &other) {
        store_ = other.store_;
        linked_ = other.linked_;
    }
    return *this;
}

Options::~Options() = default;

void Options::Load() {
    // Our own reference: a reload may replace store_ of a group that shares it.
    std::shared_ptr<OptionsStore> store = store_;
    if (store)
        Load(*store);
}

bool Options::Save(bool force) {
    std::shared_ptr<OptionsStore> store = store_;
    if (!store)
        return false;
    // The scope has to be closed before the linked group reloads, so that the reload comes after
    // the update has ended; its result tells whether the values were written.
    OptionsStore::UpdateScope scope(*store);
    Save(*store, force);
    bool written = scope.Close();
    bool persistent = store->IsPersistent();
    // The linked group reads from its own store. The base Load() follows no link, so two groups
    // linked to each other do not reload in a loop.
    if (persistent && linked_)
        linked_->Load();
    return persistent && written;
}

void Options::SetLinkedOptions(Options *linked) {
    linked_ = linked;
}

// Failure shows only as an exception, never as a false result. An exception from Parse leaves the
// members unchanged, since Load has not started by then.
bool Options::LoadFromJsonText(const std::string &text) {
    OptionsStoreJson store;
    store.Parse(text);
    Load(store);
    return true;
}

bool Options::LoadFromJsonFile(const std::wstring &path) {
    OptionsStoreJson store;
    store.LoadFile(path);
    Load(store);
    return true;
}

// Saves with force set, whatever the group makes of it; a SaveFile result other than 1 counts as
// failure.
bool Options::SaveToJsonFile(const std::wstring &path) {
    OptionsStoreJson store;
    Save(store, true);
    return store.SaveFile(path) == 1;
}

std::wstring Options::Describe() const {
    return std::wstring();
}

// The saving operations need only the key, so they use this; most loading operations look up the
// declaration itself because they also need its default.
const wchar_t *Options::FindKey(const OptionsStore &store, const wchar_t *name) const {
    const OptionsSetting *setting = settings_->Find(name);
    return setting ? setting->GetKey(store.GetUsePrimaryKeys()) : nullptr;
}

void Options::LoadInt(OptionsStore &store, const wchar_t *name, int &value) const {
    if (const OptionsSetting *setting = settings_->Find(name))
        store.ReadInt(setting->GetKey(store.GetUsePrimaryKeys()), value, setting->IntDefault);
}

void Options::SaveInt(OptionsStore &store, const wchar_t *name, int value) const {
    if (const wchar_t *key = FindKey(store, name))
        store.WriteInt(key, value);
}

void Options::LoadBool(OptionsStore &store, const wchar_t *name, bool &value) const {
    if (const OptionsSetting *setting = settings_->Find(name))
        store.ReadBool(setting->GetKey(store.GetUsePrimaryKeys()), value, setting->BoolDefault);
}

void Options::SaveBool(OptionsStore &store, const wchar_t *name, bool value) const {
    if (const wchar_t *key = FindKey(store, name))
        store.WriteBool(key, value);
}

void Options::LoadFloat(OptionsStore &store, const wchar_t *name, float &value) const {
    if (const OptionsSetting *setting = settings_->Find(name)) {
        // Stores are read in double precision. Starting from the current value means the member
        // survives if the read leaves the variable alone, as float to double and back is exact.
        double wide = value;
        store.ReadDouble(setting->GetKey(store.GetUsePrimaryKeys()), wide,
                         static_cast<double>(setting->FloatDefault));
        value = static_cast<float>(wide);
    }
}

void Options::SaveFloat(OptionsStore &store, const wchar_t *name, float value) const {
    if (const wchar_t *key = FindKey(store, name))
        store.WriteDouble(key, static_cast<double>(value));
}

void Options::LoadDouble(OptionsStore &store, const wchar_t *name, double &value) const {
    if (const OptionsSetting *setting = settings_->Find(name))
        store.ReadDouble(setting->GetKey(store.GetUsePrimaryKeys()), value, setting->DoubleDefault);
}

void Options::SaveDouble(OptionsStore &store, const wchar_t *name, double value) const {
    if (const wchar_t *key = FindKey(store, name))
        store.WriteDouble(key, value);
}

void Options::LoadString(OptionsStore &store, const wchar_t *name, std::wstring &value) const {
    if (const OptionsSetting *setting = settings_->Find(name))
        store.ReadString(setting->GetKey(store.GetUsePrimaryKeys()), value, setting->TextDefault);
}

void Options::SaveString(OptionsStore &store, const wchar_t *name, const std::wstring &value) const {
    if (const wchar_t *key = FindKey(store, name))
        store.WriteString(key, value);
}

// A declaration has no default for a list of texts, so only the key is passed to the store.
void Options::LoadStringList(OptionsStore &store, const wchar_t *name,
                             std::vector<std::wstring> &value) const {
    if (const wchar_t *key = FindKey(store, name))
        store.ReadStringList(key, value);
}

void Options::SaveStringList(OptionsStore &store, const wchar_t *name,
                             const std::vector<std::wstring> &value) const {
    if (const wchar_t *key = FindKey(store, name))
        store.WriteStringList(key, value);
}
