/*
 * Keeps settings as members of an nlohmann json document. Reads and writes find their value
 * through Member and convert it there and then: texts through UTF-8, bytes through Base64,
 * integers through ToInt. OptionsStoreJson owns the document, while the nodes and arrays handed
 * out hold bare pointers into it and must not outlive it. Loading or parsing replaces the content
 * in place, so nodes taken from inside the document before that have to be fetched again.
 */
#include "settings/OptionsStoreJson.h"

#include "foundation/Base64.h"
#include "foundation/CodePage.h"
#include "foundation/PathHelpers.h"
#include "platform/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

[[noreturn]] void ThrowNotNumber(const json &member) {
    throw json::type_error::create(302, std::string("type must be number, but is ") + member.type_name(),
                                   &member);
}

// Numbers beyond the range of int are held at its ends rather than wrapped.
int ToInt(const json &member) {
    // Tested before is_number_integer, which is true for unsigned numbers as well: read as int64,
    // a value above its range would turn negative. 3000000000 comes back as 2147483647.
    if (member.is_number_unsigned()) {
        auto u = member.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(u);
    }
    if (member.is_number_integer()) {
        auto i = member.get<std::int64_t>();
        return i > INT_MAX ? INT_MAX : i < INT_MIN ? INT_MIN : static_cast<int>(i);
    }
    if (member.is_number_float()) {
        double d = member.get<double>();
        if (std::isnan(d))
            return 0;
        // The range is checked before the cast, because converting an out-of-range double to int
        // is undefined. Within it the fraction is dropped: 2.9 gives 2 and -2.9 gives -2.
        return d >= 2147483647.0 ? INT_MAX : d <= -2147483648.0 ? INT_MIN : static_cast<int>(d);
    }
    if (member.is_boolean())
        return member.get<bool>() ? 1 : 0;
    return member.get<int>(); // raises the library's type error
}

} // namespace

// Goes through the library's operator[], so even a read can add a null member to the document. A
// node that is neither null nor an object raises the type error when a key is given.
json &OptionsStoreJsonNode::Member(const wchar_t *key) {
    if (!key)
        return *node_;
    // The document holds UTF-8; every key the program uses is ASCII, the same in every code page.
    return (*node_)[codepage::ToUtf8(key)];
}

std::shared_ptr<OptionsStore> OptionsStoreJsonNode::GetSection(const wchar_t *name) {
    if (!name || !*name)
        return Self();
    // The shared_ptr owns only the new node object; the JSON value it points to still belongs to
    // the document.
    return std::make_shared<OptionsStoreJsonNode>(&Member(name));
}

void OptionsStoreJsonNode::ReadStringList(const wchar_t *key, std::vector<std::wstring> &list) {
    json &member = Member(key);
    // There is no default here: a missing, null or non-array member leaves the caller's list as it
    // was.
    if (!member.is_array())
        return;
    // Collected apart, so that an element that is not text raises its type error before the
    // caller's list is touched.
    std::vector<std::wstring> read;
    for (const json &element : member)
        read.push_back(codepage::FromUtf8(element.get<std::string>()));
    list = std::move(read);
}

void OptionsStoreJsonNode::ReadDouble(const wchar_t *key, double &value, const double &defaultValue) {
    json &member = Member(key);
    if (member.is_null())
        value = defaultValue;
    else if (member.is_number())
        value = member.get<double>();
    else
        ThrowNotNumber(member); // booleans too: the library itself would take them as 0 and 1
}

bool OptionsStoreJsonNode::ReadBinary(const wchar_t *key, BinaryValue &value) {
    json &member = Member(key);
    if (member.is_null())
        return false;
    std::vector<std::uint8_t> bytes = Base64Decode(member.get<std::string>());
    // Reached only once the text has been read and decoded, so a type error leaves value
    // unchanged.
    value.Assign(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

void OptionsStoreJsonNode::ReadBool(const wchar_t *key, bool &value, const bool &defaultValue) {
    json &member = Member(key);
    // Stricter than ReadInt: a number such as 1 raises the type error here, whereas ReadInt takes
    // true as 1.
    value = member.is_null() ? defaultValue : member.get<bool>();
}

void OptionsStoreJsonNode::ReadInt(const wchar_t *key, int &value, const int &defaultValue) {
    json &member = Member(key);
    value = member.is_null() ? defaultValue : ToInt(member);
}

void OptionsStoreJsonNode::ReadString(const wchar_t *key, std::wstring &value,
                                      const std::wstring &defaultValue) {
    json &member = Member(key);
    if (member.is_null())
        value = defaultValue;
    else
        value = codepage::FromUtf8(member.get<std::string>());
}

void OptionsStoreJsonNode::WriteStringList(const wchar_t *key, const std::vector<std::wstring> &list) {
    // A fresh array: appending to one read from the document would repeat its texts.
    json array = json::array();
    for (const std::wstring &text : list)
        array.push_back(codepage::ToUtf8(text));
    Member(key) = std::move(array);
}

void OptionsStoreJsonNode::WriteDouble(const wchar_t *key, const double &value) {
    Member(key) = value;
}

void OptionsStoreJsonNode::WriteBinary(const wchar_t *key, const BinaryValue &value) {
    Member(key) = Base64Encode(value.GetData(), static_cast<std::size_t>(value.GetCount()));
}

void OptionsStoreJsonNode::WriteBool(const wchar_t *key, const bool &value) {
    Member(key) = value;
}

void OptionsStoreJsonNode::WriteInt(const wchar_t *key, const int &value) {
    Member(key) = value;
}

void OptionsStoreJsonNode::WriteString(const wchar_t *key, const std::wstring &value) {
    Member(key) = codepage::ToUtf8(value);
}

std::shared_ptr<OptionsStoreArray> OptionsStoreJsonNode::GetArray(const wchar_t *key) {
    json &member = Member(key);
    // A missing list becomes an empty array in the document, even if the caller only counts it.
    // Any other value is kept, and JsonOptionsStoreArray deals with its type.
    if (member.is_null())
        member = json::array();
    return std::make_shared<JsonOptionsStoreArray>(&member);
}

void OptionsStoreJsonNode::DeleteValue(const wchar_t *key) {
    // Bypasses Member, which would insert the key first. The object test is needed because erasing
    // by key from another type throws; a key that is absent is simply ignored.
    if (key && node_->is_object())
        node_->erase(codepage::ToUtf8(key));
}

// The base is built before document_ exists, so it starts with a null node that the body then
// points at the document.
OptionsStoreJson::OptionsStoreJson() : OptionsStoreJsonNode(nullptr), document_(std::make_unique<json>()) {
    node_ = document_.get();
}

// Defined here because deleting through the unique_ptr needs the complete json type, which the
// header only declares.
OptionsStoreJson::~OptionsStoreJson() = default;

int OptionsStoreJson::LoadFile(const std::wstring &path) {
    std::ifstream file(ToNativePath(path), std::ios::in | std::ios::binary);
    if (!file) {
        // Taken at once, before the calls that build the message can change errno.
        int error = errno;
        throw json::parse_error::create(101, 0,
                                        "cannot open " + codepage::ToUtf8(path) + ": " + std::strerror(error),
                                        static_cast<const json *>(nullptr));
    }
    *document_ = json::parse(file, nullptr, true, false);
    // The parse finishes before the assignment, so a parse error keeps the old document, and node_
    // stays valid because the json object itself is the same.
    return 1;
}

int OptionsStoreJson::Parse(const std::string &text) {
    *document_ = json::parse(text, nullptr, true, false);
    return 1;
}

std::string OptionsStoreJson::GetText() const {
    // Text beyond ASCII is written as UTF-8 rather than escaped, and invalid UTF-8 becomes the
    // replacement character instead of making dump throw.
    return document_->dump(4, ' ', false, json::error_handler_t::replace) + "\n";
}

int OptionsStoreJson::SaveFile(const std::wstring &path) {
    return platform::WriteFileAtomically(ToFileSystemPath(path), GetText(), 0666) ? 1 : 0;
}

int JsonOptionsStoreArray::GetCount() {
    if (array_->is_null())
        return 0;
    if (array_->is_array() || array_->is_object())
        return static_cast<int>(std::min<std::size_t>(array_->size(), INT_MAX));
    return 1;
}

std::shared_ptr<OptionsStore> JsonOptionsStoreArray::GetItem(int index) {
    // GetCount also covers the null case: its count of 0 refuses every index before the value is
    // looked into.
    if (index < 0 || index >= GetCount())
        return nullptr;
    // A single value that is neither array nor object acts as a list of one, itself. In an object
    // the index follows the sorted names: for {"b": 1, "a": 2}, index 0 gives the value 2.
    json *element = array_;
    if (array_->is_array())
        element = &(*array_)[static_cast<std::size_t>(index)];
    else if (array_->is_object())
        element = &std::next(array_->begin(), index).value();
    return std::make_shared<OptionsStoreJsonNode>(element);
}

std::shared_ptr<OptionsStore> JsonOptionsStoreArray::Append() {
    // Growing the array may move its elements in memory, which is why nodes of earlier elements
    // cannot be used after this.
    array_->push_back(json::object());
    return std::make_shared<OptionsStoreJsonNode>(&array_->back());
}
