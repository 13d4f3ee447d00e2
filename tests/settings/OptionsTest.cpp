/*
 * Tests how an options group maps its members to stored values. A group's static settings list
 * gives each member a name, a key, an optional batch key and a default; Load, Save and SetDefaults
 * look entries up there by name and move the values to or from the store they are given. Small
 * probe groups run this against a JSON store, which writes enumerations as names, and a registry
 * store, which writes numbers and uses batch keys in the Batch section. Further tests cover
 * enumeration name tables, lists of records and linked groups.
 */
#include "settings/Options.h"
#include "settings/CDummyOptions.h"
#include "settings/GlobalOptions.h"
#include "settings/OptionsList.h"
#include "settings/OptionsStoreJson.h"
#include "settings/OptionsStoreRegistry.h"
#include "platform/Registry.h"

#include "tests/platform/ScopedConfigFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// A group with a batch key, as the processing groups have them.
class BatchProbe : public Options {
public:
    // SetDefaults has to run here rather than in the base constructor: while Options is being
    // built a virtual call does not reach this override, and the member initialisers below would
    // overwrite its results anyway.
    BatchProbe() : Options(&GetList()) { SetDefaults(); }
    explicit BatchProbe(std::shared_ptr<OptionsStore> store) : Options(&GetList(), std::move(store)) {
        SetDefaults();
    }
    static const OptionsSettingList &GetList() {
        // Columns are name, stored key, batch key and default. An empty and a null batch key mean
        // the same: the batch section shares the normal key. As function statics, the table and
        // the list are built once and keep their address, which matters because the groups are
        // handed a pointer to the list.
        static const OptionsSetting settings[] = {
            {L"Sensitivity", L"Sensitivity", L"Batch Sensitivity", 3},
            {L"PathName", L"PathName", L"", L"default path"},
            {L"Mode", L"Temp Mode", nullptr, TempFolderMode::User},
        };
        static const OptionsSettingList list(settings);
        return list;
    }
    void SetDefaults() override {
        GetList().GetIntDefault(L"Sensitivity", Sensitivity);
        GetList().GetStringDefault(L"PathName", Path);
        GetList().GetEnumDefault(L"Mode", Mode);
    }
    void Load(OptionsStore &store) override {
        // The spelling differs in case from the table; the lookup ignores case, so this still
        // finds the Sensitivity entry and its key.
        LoadInt(store, L"sensitivity", Sensitivity);
        LoadString(store, L"PATHNAME", Path);
        LoadEnum(store, L"mode", Mode);
    }
    // Declaring this overload hides the inherited ones; the using lines below bring back calls
    // such as Save(false) and Load(), which work on the group's own store.
    void Save(OptionsStore &store, bool) override {
        SaveInt(store, L"Sensitivity", Sensitivity);
        SaveString(store, L"pathname", Path);
        SaveEnum(store, L"Mode", Mode);
    }
    using Options::Load;
    using Options::Save;

    int Sensitivity = 0;
    std::wstring Path;
    TempFolderMode Mode = TempFolderMode::SystemTemp;
};

// A record with a list of records, as the web-service records are.
class Artist : public Options {
public:
    Artist() : Options(&GetList()) { SetDefaults(); }
    static const OptionsSettingList &GetList() {
        static const OptionsSetting settings[] = {{L"Name", L"name", L"", L"?"}, {L"Id", L"id", L"", 0}};
        static const OptionsSettingList list(settings);
        return list;
    }
    void SetDefaults() override {
        GetList().GetStringDefault(L"Name", Name);
        GetList().GetIntDefault(L"Id", Id);
    }
    void Load(OptionsStore &store) override {
        LoadString(store, L"Name", Name);
        LoadInt(store, L"Id", Id);
    }
    void Save(OptionsStore &store, bool) override {
        SaveString(store, L"Name", Name);
        SaveInt(store, L"Id", Id);
    }
    using Options::Load;
    using Options::Save;

    std::wstring Name;
    int Id = 0;
};

class Release : public Options {
public:
    Release() : Options(&GetList()) { SetDefaults(); }
    static const OptionsSettingList &GetList() {
        static const OptionsSetting settings[] = {
            {L"Title", L"title", L"", L""},
            {L"Genres", L"genres", L"", L""},
            {L"Artists", L"artists", L"", OptionsList<Artist>::GetPrototypeSetting()},
        };
        static const OptionsSettingList list(settings);
        return list;
    }
    void SetDefaults() override {
        GetList().GetStringDefault(L"Title", Title);
        Genres.clear();
        Artists.SetDefaults();
    }
    void Load(OptionsStore &store) override {
        LoadString(store, L"Title", Title);
        LoadStringList(store, L"Genres", Genres);
        // GetArray takes the stored key, not the setting name, so a change of the key in the table
        // has to be repeated here and in Save.
        Artists.LoadItems(store.GetArray(L"artists"));
    }
    void Save(OptionsStore &store, bool force) override {
        SaveString(store, L"Title", Title);
        SaveStringList(store, L"Genres", Genres);
        Artists.SaveItems(store.GetArray(L"artists"), force);
    }
    using Options::Load;
    using Options::Save;

    std::wstring Title;
    std::vector<std::wstring> Genres;
    OptionsList<Artist> Artists;
};

TEST(OptionsSettingTest, DeclarationFormsSetTheirDefaults) {
    OptionsSetting text(L"a", L"a", L"", L"t");
    OptionsSetting wide(L"a", L"a", L"", std::wstring(L"w"));
    OptionsSetting number(L"a", L"a", L"", 7);
    OptionsSetting zero(L"a", L"a", L"", 0);
    OptionsSetting enumerated(L"a", L"a", L"", TempFolderMode::User);
    OptionsSetting real(L"a", L"a", L"", 1.25);
    OptionsSetting on(L"a", L"a", L"", true);
    OptionsSetting list(L"a", L"a", L"", OptionsList<Artist>::GetPrototypeSetting());

    EXPECT_EQ(text.Kind, OptionsSetting::KindText);
    EXPECT_EQ(text.TextDefault, L"t");
    EXPECT_EQ(wide.Kind, OptionsSetting::KindText);
    EXPECT_EQ(wide.TextDefault, L"w");
    EXPECT_EQ(number.Kind, OptionsSetting::KindNumber);
    EXPECT_EQ(number.IntDefault, 7);
    // A number also sets the switch default, to whether it is non-zero: 7 gives true, 0 gives
    // false.
    EXPECT_TRUE(number.BoolDefault);
    EXPECT_FALSE(zero.BoolDefault);
    EXPECT_EQ(enumerated.Kind, OptionsSetting::KindNumber);
    EXPECT_EQ(enumerated.IntDefault, 1142);
    EXPECT_FALSE(enumerated.BoolDefault) << "an enumeration leaves the switch default off";
    EXPECT_EQ(real.Kind, OptionsSetting::KindReal);
    EXPECT_EQ(real.DoubleDefault, 1.25);
    EXPECT_EQ(real.FloatDefault, 1.25f);
    // The whole part of 1.25 is not carried over; a real leaves the int default at 0.
    EXPECT_EQ(real.IntDefault, 0);
    EXPECT_EQ(on.Kind, OptionsSetting::KindSwitch);
    EXPECT_EQ(on.IntDefault, 1);
    EXPECT_TRUE(on.BoolDefault);
    EXPECT_EQ(list.Kind, OptionsSetting::KindList);
    EXPECT_EQ(list.ElementPrototype, OptionsList<Artist>::GetPrototype());
    // A setting without elements points to a shared dummy object instead of null.
    EXPECT_EQ(text.ElementPrototype, &CDummyOptions::GetInstance());
}

TEST(OptionsSettingTest, LookupIgnoresCaseAndUnknownNamesChangeNothing) {
    const OptionsSettingList &list = GlobalOptions::GetSettingsList();
    ASSERT_NE(list.Find(L"pathname"), nullptr);
    EXPECT_STREQ(list.Find(L"PATHNAME")->Key, L"PathName");
    EXPECT_EQ(list.Find(L"NoSuchName"), nullptr);
    int value = 42;
    list.GetIntDefault(L"NoSuchName", value);
    EXPECT_EQ(value, 42);

    OptionsStoreJson store;
    BatchProbe probe;
    probe.LoadInt(store, L"NoSuchName", value);
    probe.SaveInt(store, L"NoSuchName", value);
    EXPECT_EQ(value, 42);
    // A fresh document is null, and nlohmann turns a null into an object once operator[] is used
    // on it with a key, so it stays null only if no member was added.
    EXPECT_TRUE(store.GetDocument().is_null()) << "nothing written, nothing looked up";
}

TEST(EnumNameTableTest, NamesAndValuesBothWays) {
    const auto &table = EnumNameTable<TempFolderMode>::Get();
    EXPECT_EQ(table.GetName(1142), "User");
    EXPECT_EQ(table.GetWideName(1136), L"Working");
    EXPECT_EQ(table.GetName(7), "7");
    EXPECT_EQ(table.GetName(-12), "-12");
    int value = -1;
    EXPECT_TRUE(table.FindValue("SYSTEMTEMP", value));
    EXPECT_EQ(value, 1135);
    // Whole names have to match, so Temp does not find SystemTemp, and a failed search leaves the
    // output alone. Going back to -1 first makes that visible.
    value = -1;
    EXPECT_FALSE(table.FindValue("Temp", value));
    EXPECT_EQ(value, -1);
    EXPECT_FALSE(table.FindValue(nullptr, value));
    EXPECT_EQ(table.GetEntries().size(), 3u);
}

struct EnumTextCase {
    const char *stored; // JSON member text; null for a missing member
    int expected;
};

class EnumTextTest : public ::testing::TestWithParam<EnumTextCase> {};

TEST_P(EnumTextTest, TextStoreReadsNamesNumbersAndDefaults) {
    OptionsStoreJson store;
    // The text is pasted between quotes unescaped, so a case must not contain quotes or
    // backslashes.
    if (GetParam().stored)
        store.Parse(std::string("{\"Temp Mode\": \"") + GetParam().stored + "\"}");
    BatchProbe probe;
    // The constructor has already set User. Moving to Working gives the missing-member case its
    // meaning: 1142 can then come only from Load applying the declared default.
    probe.Mode = TempFolderMode::Working;
    probe.Load(store);
    EXPECT_EQ(static_cast<int>(probe.Mode), GetParam().expected);
}

// A name wins, ignoring case; otherwise the leading integer counts, so " 1136abc" skips the blank,
// reads 1136 and stops at the a. Text with neither gives 0, not the default; the default 1142 is
// for a missing member.
INSTANTIATE_TEST_SUITE_P(Cases, EnumTextTest,
                         ::testing::Values(EnumTextCase{"User", 1142}, EnumTextCase{"SYSTEMTEMP", 1135},
                                           EnumTextCase{"working", 1136}, EnumTextCase{"7", 7},
                                           EnumTextCase{" 1136abc", 1136}, EnumTextCase{"-3", -3},
                                           EnumTextCase{"many", 0}, EnumTextCase{"", 0},
                                           EnumTextCase{nullptr, 1142}));

TEST(OptionsTest, UnnamedEnumValueIsWrittenAsDecimalText) {
    OptionsStoreJson store;
    BatchProbe probe;
    probe.Mode = static_cast<TempFolderMode>(7);
    probe.Save(store, true);
    EXPECT_EQ(store.GetDocument()["Temp Mode"], "7");
    BatchProbe back;
    back.Load(store);
    EXPECT_EQ(static_cast<int>(back.Mode), 7);
}

class RegistryOptionsTest : public ::testing::Test {
protected:
    ScopedConfigFolder config;
    std::shared_ptr<platform::Registry> registry =
        std::make_shared<platform::Registry>(config.GetFolder() / "registry.json");
    std::shared_ptr<OptionsStore> root = std::make_shared<OptionsStoreRegistry>(registry);
};

TEST_F(RegistryOptionsTest, BatchStoreUsesAlternativeKeysWhereDeclared) {
    // Sensitivity declares a batch key and goes to Batch Sensitivity; the other two have none and
    // write to the keys that the ordinary group uses.
    BatchProbe batch(root->GetSection(L"Batch"));
    batch.Sensitivity = 9;
    batch.Path = L"batch path";
    batch.Mode = TempFolderMode::Working;
    EXPECT_TRUE(batch.Save(false));
    EXPECT_EQ(registry->GetInt(L"Settings", L"Batch Sensitivity", 0), 9);
    EXPECT_EQ(registry->GetKind(L"Settings", L"Sensitivity"), platform::Registry::Kind::None);
    EXPECT_EQ(registry->GetString(L"Settings", L"PathName", L""), L"batch path") << "no batch key: shared";
    EXPECT_EQ(registry->GetInt(L"Settings", L"Temp Mode", 0), 1136) << "a null batch key counts as none";

    // The ordinary group reads the shared keys and its own "Sensitivity".
    BatchProbe settings(root->GetSection(L"Settings"));
    settings.Load();
    // The plain Sensitivity key was not written above, so Load falls back to 3 instead of seeing
    // the batch group's 9.
    EXPECT_EQ(settings.Sensitivity, 3);
    EXPECT_EQ(settings.Path, L"batch path");
}

TEST_F(RegistryOptionsTest, LinkedGroupRereadsWhatTheOtherSaved) {
    BatchProbe settings(root->GetSection(L"Settings"));
    BatchProbe batch(root->GetSection(L"Batch"));
    settings.SetLinkedOptions(&batch);
    batch.SetLinkedOptions(&settings);
    settings.Sensitivity = 5;
    settings.Path = L"shared";
    // Saving also makes the linked batch group load again from the registry; nothing here calls
    // its Load. It finds the new PathName but looks for Batch Sensitivity, which does not exist,
    // so it gets 3 and not 5.
    EXPECT_TRUE(settings.Save(false));
    EXPECT_EQ(batch.Path, L"shared") << "shared key reread";
    EXPECT_EQ(batch.Sensitivity, 3) << "its own batch key, still missing: the default";
}

TEST_F(RegistryOptionsTest, SaveOfAGroupReachesTheFile) {
    BatchProbe settings(root->GetSection(L"Settings"));
    std::filesystem::path file = registry->GetPath();
    settings.Sensitivity = 11;
    settings.Path = L"p";
    EXPECT_TRUE(settings.Save(false));
    // Read while the first registry is still alive, so Save itself must have written the file.
    platform::Registry reloaded(file);
    EXPECT_EQ(reloaded.GetInt(L"Settings", L"Sensitivity", 0), 11);
    EXPECT_EQ(reloaded.GetString(L"Settings", L"PathName", L""), L"p");
}

TEST(OptionsTest, WithoutAStoreNothingIsLoadedOrSaved) {
    BatchProbe probe;
    probe.Sensitivity = 17;
    EXPECT_FALSE(probe.Save(false));
    // Without a store Load leaves the members as they are; it does not go back to the default 3.
    probe.Load();
    EXPECT_EQ(probe.Sensitivity, 17);
}

TEST(OptionsTest, JsonSaveReportsNonPersistentAndLeavesTheLinkAlone) {
    auto store = std::make_shared<OptionsStoreJson>();
    BatchProbe probe(store);
    BatchProbe linked;
    linked.Sensitivity = 99;
    probe.SetLinkedOptions(&linked);
    // False does not mean that nothing was written: the document holds Sensitivity afterwards. The
    // result tells whether the save went to a persistent store, and is also false for a group
    // without a store.
    EXPECT_FALSE(probe.Save(true)) << "a JSON store is not persistent";
    EXPECT_EQ(linked.Sensitivity, 99) << "no reload for a JSON store";
    EXPECT_EQ(store->GetDocument()["Sensitivity"], 3);
}

TEST(OptionsTest, CopyAndAssignmentShareTheStore) {
    auto store = std::make_shared<OptionsStoreJson>();
    BatchProbe a(store);
    BatchProbe other;
    a.SetLinkedOptions(&other);
    BatchProbe copy(a);
    EXPECT_EQ(copy.GetStore(), store);
    EXPECT_EQ(copy.GetLinkedOptions(), nullptr) << "a copy has no linked group";
    BatchProbe assigned;
    assigned = a;
    EXPECT_EQ(assigned.GetStore(), store);
    // Assignment differs from copy construction: it takes over the link as well as the store.
    EXPECT_EQ(assigned.GetLinkedOptions(), &other);
    EXPECT_EQ(assigned.GetSettingsList(), &BatchProbe::GetList());
}

TEST(OptionsListTest, RecordsLoadFromJsonTextAndSaveBack) {
    Release release;
    release.LoadFromJsonText(R"({"title": "Side A", "genres": ["Jazz", "Blues"],
        "artists": [{"name": "One", "id": 1}, {"id": 2}, {"name": "Three"}], "ignored": true})");
    EXPECT_EQ(release.Title, L"Side A");
    EXPECT_EQ(release.Genres, (std::vector<std::wstring>{L"Jazz", L"Blues"}));
    ASSERT_EQ(release.Artists.GetSize(), 3);
    EXPECT_EQ(release.Artists[0].Name, L"One");
    EXPECT_EQ(release.Artists[1].Name, L"?") << "a missing member gives the declared default";
    EXPECT_EQ(release.Artists[1].Id, 2);
    EXPECT_EQ(release.Artists[2].Id, 0);

    OptionsStoreJson out;
    release.Save(out, true);
    EXPECT_EQ(out.GetDocument()["artists"].size(), 3u);
    EXPECT_EQ(out.GetDocument()["artists"][1]["name"], "?");
    EXPECT_EQ(out.GetDocument()["genres"], nlohmann::json({"Jazz", "Blues"}));

    Release again;
    again.Load(out);
    ASSERT_EQ(again.Artists.GetSize(), 3);
    EXPECT_EQ(again.Artists[2].Name, L"Three");
}

TEST(OptionsListTest, EmptyListsAndNullArrays) {
    // A record whose list is empty writes an empty array.
    Release release;
    OptionsStoreJson record;
    release.Save(record, true);
    EXPECT_TRUE(record.GetDocument()["artists"].is_array());
    EXPECT_TRUE(record.GetDocument()["artists"].empty());

    // An empty list saved on its own leaves its section null.
    OptionsStoreJson document;
    OptionsList<Artist> list;
    document.SaveSection(L"Artists", list);
    EXPECT_TRUE(document.GetDocument()["Artists"].is_null());

    // A null array leaves the elements; the registry keeps no arrays.
    list.Add(Artist());
    // Null and empty differ: a null array leaves the list at one element, while the registry array
    // below, which yields no items, replaces the contents and leaves the list empty.
    list.LoadItems(nullptr);
    EXPECT_EQ(list.GetSize(), 1);
    list.SaveItems(std::make_shared<RegistryOptionsStoreArray>(), true);
    list.LoadItems(std::make_shared<RegistryOptionsStoreArray>());
    EXPECT_EQ(list.GetSize(), 0);
}

TEST(OptionsListTest, ListLoadsFromItsOwnNode) {
    OptionsStoreJson store;
    store.Parse(R"([{"name": "A"}, {"name": "B"}])");
    OptionsList<Artist> list;
    // The document itself is the array here, so the list reads the store's own node instead of a
    // named member.
    list.Load(store);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(1).Name, L"B");
    OptionsList<Artist> copy(list);
    EXPECT_EQ(copy.GetSize(), 2);
    // The copy must answer with its own address; a pointer carried over from list would refer to
    // the wrong object.
    EXPECT_EQ(copy.AsOptionsList(), &copy);
    EXPECT_EQ(copy.AsOptions(), static_cast<Options *>(&copy));
}

TEST(OptionsListTest, MismatchedElementsRaiseTheTypeError) {
    Release release;
    // The library's exception passes through the load, so callers of LoadFromJsonText have to
    // expect it for a number where text belongs or a plain string where a record belongs.
    EXPECT_THROW(release.LoadFromJsonText(R"({"artists": [{"name": 5}]})"), nlohmann::json::type_error);
    EXPECT_THROW(release.LoadFromJsonText(R"({"artists": ["plain"]})"), nlohmann::json::type_error);
}

} // namespace
