#pragma once
// The settings store over a JSON document (nlohmann json): settings files and the web services'
// documents. Members are found by key (a missing one is inserted as null, a null node becomes an
// object); a null member reads as the default; a member of another type than the one read raises the
// library's type error; texts are UTF-8 in the document; enumerations are written as their names and
// binary values as Base64 text. Objects keep their members sorted by name.
#include "settings/OptionsStore.h"

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

// A store over one value inside a document it does not own. Nodes from GetSection, GetArray items and
// Append point into the document: use them at once, and drop an array element's node before the next
// Append on that array.
class OptionsStoreJsonNode : public OptionsStore {
public:
    explicit OptionsStoreJsonNode(nlohmann::json *node) : OptionsStore(true, true), node_(node) {}

    std::shared_ptr<OptionsStore> GetSection(const wchar_t *name) override;
    void ReadStringList(const wchar_t *key, std::vector<std::wstring> &list) override;
    void ReadDouble(const wchar_t *key, double &value, const double &defaultValue) override;
    // A missing or null member gives false, like the registry; any other non-text raises the type error.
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
    std::shared_ptr<OptionsStoreArray> GetArray(const wchar_t *key) override;
    void DeleteValue(const wchar_t *key) override;

    nlohmann::json &GetNode() { return *node_; }

protected:
    nlohmann::json &Member(const wchar_t *key);

    nlohmann::json *node_;
};

// A JSON store that owns its document (null until something is loaded or written).
class OptionsStoreJson : public OptionsStoreJsonNode {
public:
    OptionsStoreJson();
    ~OptionsStoreJson() override;

    // Reads and parses a file ("\r\n" line ends read as well; comments are not allowed). A file that
    // cannot be opened, or a text that does not parse, raises the library's parse error. Returns 1.
    int LoadFile(const std::wstring &path);
    // Parses UTF-8 text into the document; raises the parse error. Returns 1.
    int Parse(const std::string &text);
    // Writes the document with an indent of 4 and "\n" line ends, replacing the file atomically.
    // Returns 1, or 0 when the file could not be written.
    int SaveFile(const std::wstring &path);
    // The document as SaveFile writes it.
    std::string GetText() const;

    nlohmann::json &GetDocument() { return *document_; }

private:
    std::unique_ptr<nlohmann::json> document_;
};

// A list of records in a JSON array; Append adds an empty object.
class JsonOptionsStoreArray : public OptionsStoreArray {
public:
    explicit JsonOptionsStoreArray(nlohmann::json *array) : array_(array) {}

    // 0 for null, the member count of an object, the element count of an array, 1 for anything else.
    int GetCount() override;
    std::shared_ptr<OptionsStore> GetItem(int index) override;
    std::shared_ptr<OptionsStore> Append() override;

private:
    nlohmann::json *array_;
};
