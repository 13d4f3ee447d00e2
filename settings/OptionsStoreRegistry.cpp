/*
 * Maps typed settings onto the values of one section of a shared platform::Registry. The root
 * store hands out section stores, which hold the same registry object and answer further
 * GetSection calls with themselves. Switches and real values are turned into integers on the way
 * in and back on the way out. With a null key, scalar reads give the default and writes do
 * nothing.
 */
#include "settings/OptionsStoreRegistry.h"

#include "platform/Registry.h"

#include <climits>
#include <cmath>

OptionsStoreRegistry::OptionsStoreRegistry() : OptionsStoreRegistry(platform::Registry::GetDefault()) {}

OptionsStoreRegistry::OptionsStoreRegistry(std::shared_ptr<platform::Registry> registry)
    : OptionsStore(true, false), registry_(std::move(registry)), root_(true) {}

// The names are matched exactly, case included. "Batch" differs from other "Settings" stores only
// in its key choice, which nested groups inherit because they get this same store.
OptionsStoreRegistry::OptionsStoreRegistry(std::shared_ptr<platform::Registry> registry,
                                           const std::wstring &name)
    : OptionsStore(name != L"Batch", false), registry_(std::move(registry)),
      section_(name == L"Encoders" || name == L"Filters" ? name : std::wstring(L"Settings")), root_(false) {}

std::shared_ptr<OptionsStore> OptionsStoreRegistry::GetSection(const wchar_t *name) {
    // Below the root the name is dropped, so groups nested in one section share its key space and
    // need keys that do not collide.
    if (root_ && name && *name)
        return std::make_shared<OptionsStoreRegistry>(registry_, name);
    return Self();
}

int OptionsStoreRegistry::ScaleReal(double value) {
    // Rounded at the fourth decimal, away from zero: a plain truncation loses one step on every save
    // of a value such as 0.9, whose product with 1000 lies just below 900.
    double scaled = value * 1000.0;
    // Tested first, since NaN fails both range checks below and casting it to int is undefined.
    if (std::isnan(scaled))
        return 0;
    // The small offset lifts only products that fall just short of a whole number; it does not
    // round to the nearest: 1.2345 gives 1234.5, then 1234.5005, and is stored as 1234.
    scaled = std::trunc(scaled + (scaled >= 0 ? 0.0005 : -0.0005));
    if (scaled >= 2147483647.0)
        return INT_MAX;
    if (scaled <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(scaled);
}

double OptionsStoreRegistry::UnscaleReal(int stored) {
    // Dividing by a double keeps the fraction: 1234 reads back as 1.234.
    return stored / 1000.0;
}

void OptionsStoreRegistry::ReadStringList(const wchar_t *, std::vector<std::wstring> &list) {
    list.clear();
}

void OptionsStoreRegistry::ReadDouble(const wchar_t *key, double &value, const double &defaultValue) {
    // The kind is checked so that only a stored number is unscaled; a value of another kind gives
    // the default.
    if (key && registry_->GetKind(section_, key) == platform::Registry::Kind::Number)
        value = UnscaleReal(registry_->GetInt(section_, key, 0));
    else
        value = defaultValue;
}

bool OptionsStoreRegistry::ReadBinary(const wchar_t *key, BinaryValue &value) {
    std::vector<unsigned char> bytes;
    // Read into a local first, so value keeps its content when nothing is found.
    if (!key || !registry_->GetBinary(section_, key, bytes))
        return false;
    value.Assign(bytes);
    return true;
}

void OptionsStoreRegistry::ReadBool(const wchar_t *key, bool &value, const bool &defaultValue) {
    int number = 0;
    ReadInt(key, number, defaultValue ? 1 : 0);
    // Any number other than 0 counts as true, while WriteBool stores just 0 or 1.
    value = number != 0;
}

void OptionsStoreRegistry::ReadInt(const wchar_t *key, int &value, const int &defaultValue) {
    value = key ? registry_->GetInt(section_, key, defaultValue) : defaultValue;
}

void OptionsStoreRegistry::ReadString(const wchar_t *key, std::wstring &value,
                                      const std::wstring &defaultValue) {
    value = key ? registry_->GetString(section_, key, defaultValue) : defaultValue;
}

// Writes nothing, in step with ReadStringList, which hands back an empty list.
void OptionsStoreRegistry::WriteStringList(const wchar_t *, const std::vector<std::wstring> &) {}

void OptionsStoreRegistry::WriteDouble(const wchar_t *key, const double &value) {
    if (key)
        registry_->WriteInt(section_, key, ScaleReal(value));
}

void OptionsStoreRegistry::WriteBinary(const wchar_t *key, const BinaryValue &value) {
    if (key)
        registry_->WriteBinary(section_, key, value.GetData(), static_cast<size_t>(value.GetCount()));
}

void OptionsStoreRegistry::WriteBool(const wchar_t *key, const bool &value) {
    WriteInt(key, value ? 1 : 0);
}

void OptionsStoreRegistry::WriteInt(const wchar_t *key, const int &value) {
    if (key)
        registry_->WriteInt(section_, key, value);
}

void OptionsStoreRegistry::WriteString(const wchar_t *key, const std::wstring &value) {
    if (key)
        registry_->WriteString(section_, key, value);
}

std::shared_ptr<OptionsStoreArray> OptionsStoreRegistry::GetArray(const wchar_t *) {
    return std::make_shared<RegistryOptionsStoreArray>();
}

void OptionsStoreRegistry::DeleteValue(const wchar_t *key) {
    if (key)
        registry_->DeleteValue(section_, key);
}

void OptionsStoreRegistry::BeginUpdate() {
    // The call names no section: the update belongs to the registry object that the root and its
    // section stores share, not to this store alone.
    registry_->BeginUpdate();
}

bool OptionsStoreRegistry::EndUpdate() {
    return registry_->EndUpdate();
}
