#pragma once
// Typed access to named settings values, behind which sits either the registry (OptionsStoreRegistry)
// or a JSON document (OptionsStoreJsonNode). Reads take a default that they give when the store has no
// value; nested groups use the sub-store GetSection gives; lists of records use GetArray.
#include "foundation/StringHelpers.h"
#include "settings/BinaryValue.h"
#include "settings/EnumNameTable.h"

#include <memory>
#include <string>
#include <vector>

class Options;
class OptionsStoreArray;

class OptionsStore : public std::enable_shared_from_this<OptionsStore> {
public:
    OptionsStore(bool usePrimaryKeys, bool enumerationsAsText)
        : usePrimaryKeys_(usePrimaryKeys ? 1 : 0), enumerationsAsText_(enumerationsAsText) {}
    OptionsStore(const OptionsStore &) = delete;
    OptionsStore &operator=(const OptionsStore &) = delete;
    virtual ~OptionsStore() = default;

    // True for a store that keeps its values between runs (the registry).
    virtual bool IsPersistent() const { return false; }
    // The store of a nested group; a null or empty name gives this store itself.
    virtual std::shared_ptr<OptionsStore> GetSection(const wchar_t *name) = 0;

    virtual void ReadStringList(const wchar_t *key, std::vector<std::wstring> &list) = 0;
    virtual void ReadDouble(const wchar_t *key, double &value, const double &defaultValue) = 0;
    // True when a value was read.
    virtual bool ReadBinary(const wchar_t *key, BinaryValue &value) = 0;
    virtual void ReadBool(const wchar_t *key, bool &value, const bool &defaultValue) = 0;
    virtual void ReadInt(const wchar_t *key, int &value, const int &defaultValue) = 0;
    virtual void ReadString(const wchar_t *key, std::wstring &value, const std::wstring &defaultValue) = 0;
    virtual void WriteStringList(const wchar_t *key, const std::vector<std::wstring> &list) = 0;
    virtual void WriteDouble(const wchar_t *key, const double &value) = 0;
    virtual void WriteBinary(const wchar_t *key, const BinaryValue &value) = 0;
    virtual void WriteBool(const wchar_t *key, const bool &value) = 0;
    virtual void WriteInt(const wchar_t *key, const int &value) = 0;
    virtual void WriteString(const wchar_t *key, const std::wstring &value) = 0;
    // The list of records under the key; a null key means this store's own value.
    virtual std::shared_ptr<OptionsStoreArray> GetArray(const wchar_t *key) = 0;
    virtual void DeleteValue(const wchar_t *key) = 0;

    // Many writes in a row: a persistent store may keep them and write them out once, at the matching
    // EndUpdate (false when that failed). Use UpdateScope around a Save into the registry store (each
    // write otherwise replaces the file on its own); Save(bool) and SaveSection do so themselves.
    virtual void BeginUpdate() {}
    virtual bool EndUpdate() { return true; }

    class UpdateScope {
    public:
        explicit UpdateScope(OptionsStore &store) : store_(store) { store_.BeginUpdate(); }
        UpdateScope(const UpdateScope &) = delete;
        UpdateScope &operator=(const UpdateScope &) = delete;
        ~UpdateScope() {
            if (!closed_)
                store_.EndUpdate();
        }
        // Ends the scope early; false when the store could not write the changes.
        bool Close() {
            closed_ = true;
            return store_.EndUpdate();
        }

    private:
        OptionsStore &store_;
        bool closed_ = false;
    };

    // The text-type variants (every text member is a std::wstring here).
    void ReadCString(const wchar_t *key, std::wstring &value, const std::wstring &defaultValue) {
        ReadString(key, value, defaultValue);
    }
    void WriteCString(const wchar_t *key, const std::wstring &value) { WriteString(key, value); }
    void ReadWideText(const wchar_t *key, std::wstring &value, const std::wstring &defaultValue) {
        ReadString(key, value, defaultValue);
    }
    void WriteWideText(const wchar_t *key, const std::wstring &value) { WriteString(key, value); }

    // An enumeration: its number in a store that keeps numbers; in a text store its name, or any
    // text's leading decimal number (0 when it has none).
    template <class E> void ReadEnum(const wchar_t *key, E &value, const E &defaultValue) {
        const EnumNameTable<E> &table = EnumNameTable<E>::Get();
        int number = static_cast<int>(defaultValue);
        if (!enumerationsAsText_)
            ReadInt(key, number, static_cast<int>(defaultValue));
        else {
            std::wstring text;
            ReadString(key, text, table.GetWideName(static_cast<int>(defaultValue)));
            if (!table.FindValue(codepage::ToAnsi(text).c_str(), number))
                number = ParseInt(text);
        }
        value = static_cast<E>(number);
    }
    // An enumeration: its number, or in a text store its name (an unnamed value as decimal text).
    template <class E> void WriteEnum(const wchar_t *key, const E &value) {
        if (!enumerationsAsText_)
            WriteInt(key, static_cast<int>(value));
        else
            WriteString(key, EnumNameTable<E>::Get().GetWideName(static_cast<int>(value)));
    }

    // A group loaded from, or saved (force on) into, the section of that name.
    void LoadSection(const wchar_t *name, Options &options);
    void SaveSection(const wchar_t *name, Options &options);

    // 1: the declarations' keys; 0: their alternative keys where they have one (the batch section).
    int GetUsePrimaryKeys() const { return usePrimaryKeys_; }
    bool GetEnumerationsAsText() const { return enumerationsAsText_; }

protected:
    // This store, for GetSection's "this store": shared when the store is held by a shared_ptr, else a
    // reference that does not own it (a JSON store on the stack).
    std::shared_ptr<OptionsStore> Self() {
        std::shared_ptr<OptionsStore> self = weak_from_this().lock();
        return self ? self : std::shared_ptr<OptionsStore>(std::shared_ptr<OptionsStore>(), this);
    }

    int usePrimaryKeys_;
    bool enumerationsAsText_;
};

// A list of records inside a store.
class OptionsStoreArray {
public:
    virtual ~OptionsStoreArray() = default;
    virtual int GetCount() = 0;
    // The store of element index; null when there is none.
    virtual std::shared_ptr<OptionsStore> GetItem(int index) = 0;
    // The store of a new last element; null when the store keeps no lists.
    virtual std::shared_ptr<OptionsStore> Append() = 0;
};
