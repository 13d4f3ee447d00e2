/*
 * Checks the settings store that keeps its values in a JSON document: round trips of the value
 * kinds, the exact text form, defaults for missing members, errors for wrong types, and file
 * access. A store reads and writes the members of one node, and its sections and arrays hand out
 * further stores for the nodes below. A section is null until something is written to it, which
 * several of the expectations rest on.
 */
#include "settings/OptionsStoreJson.h"

#include "tests/platform/ScopedConfigFolder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/WideText.h"

#include <climits>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using nlohmann::json;

using test_support::ReadText;
using test_support::Wide;

TEST(OptionsStoreJsonTest, EveryValueKindRoundTrips) {
    const unsigned char bytes[] = {0, 1, 2, 0xFF, 0x80};
    OptionsStoreJson store;
    store.WriteInt(L"Int", -7);
    store.WriteBool(L"Bool", true);
    store.WriteDouble(L"Double", 0.1);
    // These characters take two, three and four bytes in UTF-8, the last one lying beyond the
    // 16-bit range, so the conversion is tested both ways for each length.
    store.WriteString(L"Text", L"Säte \u20ac \U0001F3B5");
    store.WriteBinary(L"Binary", BinaryValue(bytes, 5));
    store.WriteBinary(L"EmptyBinary", BinaryValue());
    store.WriteStringList(L"List", {L"a", L"\u00e9"});

    // A second store reads from the text alone, so nothing can come from the first document in
    // memory. The fallbacks differ from the values written, which makes a lost member show.
    OptionsStoreJson back;
    back.Parse(store.GetText());
    int i = 0;
    bool b = false;
    double d = 0;
    std::wstring s;
    BinaryValue bin;
    std::vector<std::wstring> list;
    back.ReadInt(L"Int", i, 0);
    back.ReadBool(L"Bool", b, false);
    back.ReadDouble(L"Double", d, 0);
    back.ReadString(L"Text", s, L"");
    EXPECT_TRUE(back.ReadBinary(L"Binary", bin));
    back.ReadStringList(L"List", list);
    EXPECT_EQ(i, -7);
    EXPECT_TRUE(b);
    EXPECT_EQ(d, 0.1);
    EXPECT_EQ(s, L"Säte \u20ac \U0001F3B5");
    EXPECT_EQ(bin, BinaryValue(bytes, 5));
    // An empty binary is present and returns true, unlike a missing one. The variable still holds
    // five bytes from the read before, so the next check shows that it was emptied.
    EXPECT_TRUE(back.ReadBinary(L"EmptyBinary", bin));
    EXPECT_TRUE(bin.IsEmpty());
    EXPECT_EQ(list, (std::vector<std::wstring>{L"a", L"\u00e9"}));
}

TEST(OptionsStoreJsonTest, DocumentFormIsSortedIndentedByFourWithBase64Binary) {
    const unsigned char bytes[] = {0, 1, 2, 0xFF};
    OptionsStoreJson store;
    store.WriteInt(L"Zeta", 1);
    store.WriteBool(L"alpha", true);
    store.WriteDouble(L"Beta", 1.25);
    store.WriteDouble(L"Whole", 1.0);
    store.WriteString(L"Text", L"Säte");
    store.WriteBinary(L"Points", BinaryValue(bytes, 4));
    store.WriteStringList(L"List", {L"a", L"b"});
    store.GetSection(L"Sub")->WriteInt(L"x", 2);
    store.GetSection(L"Untouched");
    // Members are sorted by byte value, so capitals come before small letters and Zeta precedes
    // alpha. A whole double keeps its .0 and so stays apart from an integer. The bytes 00 01 02
    // give AAEC and the lone FF gives /w==. The section that was only asked for appears as null.
    const std::string expected = "{\n"
                                 "    \"Beta\": 1.25,\n"
                                 "    \"List\": [\n"
                                 "        \"a\",\n"
                                 "        \"b\"\n"
                                 "    ],\n"
                                 "    \"Points\": \"AAEC/w==\",\n"
                                 "    \"Sub\": {\n"
                                 "        \"x\": 2\n"
                                 "    },\n"
                                 "    \"Text\": \"S\xC3\xA4te\",\n"
                                 "    \"Untouched\": null,\n"
                                 "    \"Whole\": 1.0,\n"
                                 "    \"Zeta\": 1,\n"
                                 "    \"alpha\": true\n"
                                 "}\n";
    EXPECT_EQ(store.GetText(), expected);
}

TEST(OptionsStoreJsonTest, MissingAndNullMembersGiveDefaultsAndLeaveNullBehind) {
    OptionsStoreJson store;
    store.Parse(R"({"Null": null})");
    int i = 5;
    double d = 0;
    bool b = false;
    std::wstring s;
    // Starts with one byte, so the test can see that a failed binary read leaves the target alone,
    // where the other reads put in their default.
    BinaryValue bin(reinterpret_cast<const unsigned char *>("x"), 1);
    store.ReadInt(L"Missing", i, 42);
    store.ReadDouble(L"Null", d, 2.5);
    store.ReadBool(L"B", b, true);
    store.ReadString(L"S", s, L"default \u00e9");
    EXPECT_EQ(i, 42);
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(b);
    EXPECT_EQ(s, L"default \u00e9");
    EXPECT_FALSE(store.ReadBinary(L"Null", bin)) << "null binary reads as absent";
    EXPECT_FALSE(store.ReadBinary(L"NoBinary", bin)) << "missing binary reads as absent";
    EXPECT_EQ(bin.GetCount(), 1) << "and leaves the value";
    // Looking a member up inserts it, so after the read Missing is part of the document.
    EXPECT_TRUE(store.GetDocument().contains("Missing"));
    EXPECT_TRUE(store.GetDocument()["Missing"].is_null());
}

struct TypeErrorCase {
    const char *name;
    const char *document;
    std::function<void(OptionsStore &)> read;
    const char *message;
};

class JsonTypeErrorTest : public ::testing::TestWithParam<TypeErrorCase> {};

TEST_P(JsonTypeErrorTest, WrongTypeRaisesTheLibraryTypeError) {
    OptionsStoreJson store;
    store.Parse(GetParam().document);
    // Caught by hand and not with EXPECT_THROW, since the message is searched as well.
    try {
        GetParam().read(store);
        FAIL() << "no type error";
    } catch (const json::type_error &e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

// Targets for the reads in the table below, at namespace scope because the lambdas there capture
// nothing. Their values are not checked.
int intValue;
double doubleValue;
bool boolValue;
std::wstring textValue;
BinaryValue binaryValue;
std::vector<std::wstring> listValue;

// Text is not converted into a number even when it looks like one, and a number does not pass as a
// boolean. The last row has a number where a section belongs and expects the library's own
// complaint about indexing it by name.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonTypeErrorTest,
    ::testing::Values(
        TypeErrorCase{"IntFromText", R"({"k": "5"})", [](OptionsStore &s) { s.ReadInt(L"k", intValue, 0); },
                      "type must be number, but is string"},
        TypeErrorCase{"IntFromArray", R"({"k": [1]})", [](OptionsStore &s) { s.ReadInt(L"k", intValue, 0); },
                      "type must be number, but is array"},
        TypeErrorCase{"DoubleFromBoolean", R"({"k": true})",
                      [](OptionsStore &s) { s.ReadDouble(L"k", doubleValue, 0); },
                      "type must be number, but is boolean"},
        TypeErrorCase{"DoubleFromText", R"({"k": "1.5"})",
                      [](OptionsStore &s) { s.ReadDouble(L"k", doubleValue, 0); },
                      "type must be number, but is string"},
        TypeErrorCase{"BoolFromNumber", R"({"k": 1})",
                      [](OptionsStore &s) { s.ReadBool(L"k", boolValue, false); },
                      "type must be boolean, but is number"},
        TypeErrorCase{"TextFromNumber", R"({"k": 1})",
                      [](OptionsStore &s) { s.ReadString(L"k", textValue, L""); },
                      "type must be string, but is number"},
        TypeErrorCase{"BinaryFromObject", R"({"k": {}})",
                      [](OptionsStore &s) { s.ReadBinary(L"k", binaryValue); },
                      "type must be string, but is object"},
        TypeErrorCase{"ListWithNumber", R"({"k": ["a", 1]})",
                      [](OptionsStore &s) { s.ReadStringList(L"k", listValue); },
                      "type must be string, but is number"},
        TypeErrorCase{"SectionOfANumber", R"({"Global": 5})",
                      [](OptionsStore &s) { s.GetSection(L"Global")->ReadInt(L"k", intValue, 0); },
                      "cannot use operator[] with a string argument with number"}),
    [](const ::testing::TestParamInfo<TypeErrorCase> &info) { return info.param.name; });

TEST(OptionsStoreJsonTest, NumbersConvertToIntWithinItsRange) {
    OptionsStoreJson store;
    // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. Values past the int range
    // stop at its ends: 5000000000 gives INT_MAX. A boolean is accepted here as 1, although
    // reading one as a double raises a type error.
    store.Parse(R"({"f": 2.9, "n": -2.9, "t": true, "big": 1e20, "long": 5000000000, "neg": -5000000000})");
    const std::pair<const wchar_t *, int> cases[] = {
        {L"f", 2}, {L"n", -2}, {L"t", 1}, {L"big", INT_MAX}, {L"long", INT_MAX}, {L"neg", INT_MIN}};
    for (const auto &[key, expected] : cases) {
        int value = 0;
        store.ReadInt(key, value, 0);
        EXPECT_EQ(value, expected) << codepage::ToUtf8(key);
    }
    double d = 0;
    store.ReadDouble(L"long", d, 0);
    EXPECT_EQ(d, 5000000000.0);
}

TEST(OptionsStoreJsonTest, StringListChangesOnlyForAnArray) {
    OptionsStoreJson store;
    store.Parse(R"({"text": "x", "array": ["y"], "empty": []})");
    std::vector<std::wstring> list = {L"kept"};
    // Neither a member of another type nor a missing one touches the list, while the empty array
    // further down does clear it.
    store.ReadStringList(L"text", list);
    store.ReadStringList(L"missing", list);
    EXPECT_EQ(list, std::vector<std::wstring>{L"kept"});
    store.ReadStringList(L"array", list);
    EXPECT_EQ(list, std::vector<std::wstring>{L"y"});
    store.ReadStringList(L"empty", list);
    EXPECT_TRUE(list.empty());

    // Writing replaces what was there rather than appending to it.
    store.WriteStringList(L"array", {L"1", L"2"});
    store.WriteStringList(L"text", {L"3"});
    EXPECT_EQ(store.GetDocument()["array"], json({"1", "2"}));
    EXPECT_EQ(store.GetDocument()["text"], json({"3"}));
}

TEST(OptionsStoreJsonTest, ArraysSectionsAndDeletion) {
    OptionsStoreJson store;
    // Unlike a section, which stays null until written, an array exists in the document as soon as
    // it is asked for.
    std::shared_ptr<OptionsStoreArray> array = store.GetArray(L"items");
    EXPECT_TRUE(store.GetDocument()["items"].is_array());
    EXPECT_EQ(array->GetCount(), 0);
    array->Append()->WriteInt(L"n", 1);
    array->Append()->WriteInt(L"n", 2);
    EXPECT_EQ(array->GetCount(), 2);
    int n = 0;
    array->GetItem(1)->ReadInt(L"n", n, 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(array->GetItem(2), nullptr);
    EXPECT_EQ(array->GetItem(-1), nullptr);

    store.Parse(R"({"object": {"a": {"n": 7}, "b": {}}, "scalar": 3, "null": null})");
    // An object can be walked as an array too: its members count in key order, so item 0 is the
    // one under "a". A scalar counts as one item and null as none.
    EXPECT_EQ(store.GetArray(L"object")->GetCount(), 2);
    store.GetArray(L"object")->GetItem(0)->ReadInt(L"n", n, 0);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(JsonOptionsStoreArray(&store.GetDocument()["scalar"]).GetCount(), 1);
    EXPECT_EQ(JsonOptionsStoreArray(&store.GetDocument()["null"]).GetCount(), 0);

    // An untouched section stays null; a written one becomes an object; the own node for no name.
    std::shared_ptr<OptionsStore> section = store.GetSection(L"Section");
    EXPECT_TRUE(store.GetDocument()["Section"].is_null());
    // Deleting from a null section must not turn it into an object.
    section->DeleteValue(L"nothing");
    EXPECT_TRUE(store.GetDocument()["Section"].is_null());
    section->WriteString(L"k", L"v");
    EXPECT_TRUE(store.GetDocument()["Section"].is_object());
    // The store is a local object here, so the shared pointer returned for it must not delete it.
    EXPECT_EQ(store.GetSection(L"").get(), &store);
    EXPECT_EQ(store.GetSection(nullptr).get(), &store);
    section->DeleteValue(L"k");
    EXPECT_TRUE(store.GetDocument()["Section"].empty());
}

TEST(OptionsStoreJsonTest, DamagedTextRaisesTheParseError) {
    // Only strict JSON is accepted: empty or cut-off text, a trailing comma, a comment and single
    // quotes are refused.
    for (const char *text : {"", "{\"a\": ", "{\"a\": 1,}", "{\"a\": 1} // comment", "{'a': 1}"}) {
        OptionsStoreJson store;
        EXPECT_THROW(store.Parse(text), json::parse_error) << text;
    }
}

TEST(OptionsStoreJsonTest, FilesAreReadWithEitherLineEndAndWrittenAtomically) {
    ScopedConfigFolder scratch;
    std::filesystem::path crlf = scratch.GetRoot() / "crlf.json";
    // A byte order mark and CRLF line ends, written in binary mode so that they reach the file
    // unchanged. The stream is a temporary, closed at the end of this statement and so before
    // LoadFile opens the file.
    std::ofstream(crlf, std::ios::binary) << "\xEF\xBB\xBF{\r\n    \"a\": 1,\r\n    \"b\": \"x\"\r\n}\r\n";
    OptionsStoreJson store;
    EXPECT_EQ(store.LoadFile(Wide(crlf)), 1);
    int a = 0;
    // The name read here is in the file; a missing one would add a null member to the text saved
    // below.
    store.ReadInt(L"a", a, 0);
    EXPECT_EQ(a, 1);

    std::filesystem::path out = scratch.GetRoot() / "out \u00e9.json";
    EXPECT_EQ(store.SaveFile(Wide(out)), 1);
    std::string text = ReadText(out);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text, "{\n    \"a\": 1,\n    \"b\": \"x\"\n}\n");
    // Saving over an existing file has to work too. The entries counted afterwards are crlf.json
    // and the output, so a leftover would make it 3.
    EXPECT_EQ(store.SaveFile(Wide(out)), 1);
    size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(scratch.GetRoot()))
        ++entries;
    EXPECT_EQ(entries, 2u) << "no temporary file left beside the output";

    // Saving into a folder that does not exist gives 0 and no exception, whereas loading a missing
    // file throws.
    EXPECT_EQ(store.SaveFile(Wide(scratch.GetRoot() / "no/such/folder/x.json")), 0);
}

TEST(OptionsStoreJsonTest, UnopenableFileRaisesAParseErrorNamingIt) {
    ScopedConfigFolder scratch;
    OptionsStoreJson store;
    std::wstring path = Wide(scratch.GetRoot() / "missing.json");
    try {
        store.LoadFile(path);
        FAIL() << "no error";
    } catch (const json::parse_error &e) {
        EXPECT_NE(std::string(e.what()).find("missing.json"), std::string::npos) << e.what();
    }
}

} // namespace
