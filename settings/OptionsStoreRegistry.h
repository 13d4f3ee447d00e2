#pragma once
// The settings store over the per-user registry substitute (platform::Registry). The root store has
// no section; its sections are "Encoders" and "Filters", and "Settings" for every other name, where
// "Batch" reads and writes the batch keys ("Batch De-click" and the like). Nested groups write into
// their parent's section. Numbers, switches and enumerations are numbers; real values are kept as the
// number value x 1000; lists of records and of texts are not kept.
#include "settings/OptionsStore.h"

#include <memory>
#include <string>

namespace platform {
class Registry;
}

class OptionsStoreRegistry : public OptionsStore {
public:
    // The root store over the process's registry.
    OptionsStoreRegistry();
    // The root store over the given registry.
    explicit OptionsStoreRegistry(std::shared_ptr<platform::Registry> registry);
    // The section store of that name (see above).
    OptionsStoreRegistry(std::shared_ptr<platform::Registry> registry, const std::wstring &name);

    bool IsPersistent() const override { return true; }
    // On the root, a non-empty name gives a new section store; otherwise this store.
    std::shared_ptr<OptionsStore> GetSection(const wchar_t *name) override;
    // Empties the list: the registry keeps no lists.
    void ReadStringList(const wchar_t *key, std::vector<std::wstring> &list) override;
    void ReadDouble(const wchar_t *key, double &value, const double &defaultValue) override;
    bool ReadBinary(const wchar_t *key, BinaryValue &value) override;
    void ReadBool(const wchar_t *key, bool &value, const bool &defaultValue) override;
    void ReadInt(const wchar_t *key, int &value, const int &defaultValue) override;
    void ReadString(const wchar_t *key, std::wstring &value, const std::wstring &defaultValue) override;
    void WriteStringList(const wchar_t *key, const std::vector<std::wstring> &list) override;
    void WriteDouble(const wchar_t *key, const double &value) override;
    void WriteBinary(const wchar_t *key, const BinaryValue &value) override;
    void WriteBool(const wchar_t *key, const bool &value) override;
    void WriteInt(const wchar_t *key, const int &value) override;
    void WriteString(const wchar_t *key, const std::wstring &value) override;
    // An array without elements to which nothing can be appended.
    std::shared_ptr<OptionsStoreArray> GetArray(const wchar_t *key) override;
    void DeleteValue(const wchar_t *key) override;
    void BeginUpdate() override;
    bool EndUpdate() override;

    const std::wstring &GetSectionName() const { return section_; }
    const std::shared_ptr<platform::Registry> &GetRegistry() const { return registry_; }

    // The stored form of a real value (value x 1000, rounded so that a value read back stores the same
    // number again) and the value it reads back as.
    static int ScaleReal(double value);
    static double UnscaleReal(int stored);

private:
    std::shared_ptr<platform::Registry> registry_;
    std::wstring section_;
    bool root_;
};

class RegistryOptionsStoreArray : public OptionsStoreArray {
public:
    int GetCount() override { return 0; }
    std::shared_ptr<OptionsStore> GetItem(int) override { return nullptr; }
    std::shared_ptr<OptionsStore> Append() override { return nullptr; }
};
