/*
 * Checks the lists of recent entries, which are held in memory with the newest first and in a
 * store as numbered keys, a prefix and a position counted from 1. Adding, loading and saving are
 * followed through the registry, and saving through JSON as well. The fixture supplies a section
 * whose keys land under Settings in a registry file made for the test.
 */
#include "settings/MostRecentlyUsedOptions.h"

#include "settings/OptionsStoreJson.h"
#include "settings/OptionsStoreRegistry.h"
#include "platform/Registry.h"

#include "tests/platform/ScopedConfigFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

class MostRecentlyUsedOptionsTest : public ::testing::Test {
protected:
    std::vector<std::wstring> StoredKeys() const { return registry->GetValueNames(L"Settings"); }

    // The order of these three members matters, as the registry is built from the folder and the
    // section from the registry.
    ScopedConfigFolder config;
    std::shared_ptr<platform::Registry> registry =
        std::make_shared<platform::Registry>(config.GetFolder() / "registry.json");
    std::shared_ptr<OptionsStore> section =
        std::make_shared<OptionsStoreRegistry>(registry)->GetSection(L"MruEncoderParameters");
};

TEST_F(MostRecentlyUsedOptionsTest, GapsCloseOnLoadAndSaveRenumbers) {
    registry->WriteString(L"Settings", L"Para1", L"first");
    // With a maximum of 6, loading skips the missing Para2 and the empty Para4 and leaves Para7
    // out. Saving then writes keys 1 and 2 and deletes 3 to 6, so that no old entry comes back on
    // the next load.
    registry->WriteString(L"Settings", L"Para3", L"third");
    registry->WriteString(L"Settings", L"Para4", L"");
    registry->WriteString(L"Settings", L"Para7", L"beyond the maximum");
    MruEncoderParameters list(section);
    list.Load();
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetAt(0), L"first");
    EXPECT_EQ(list.GetAt(1), L"third");

    list.Save(false);
    EXPECT_EQ(registry->GetString(L"Settings", L"Para1", L""), L"first");
    EXPECT_EQ(registry->GetString(L"Settings", L"Para2", L""), L"third");
    for (const wchar_t *gone : {L"Para3", L"Para4", L"Para5", L"Para6"})
        EXPECT_EQ(registry->GetKind(L"Settings", gone), platform::Registry::Kind::None)
            << codepage::ToUtf8(gone);
    EXPECT_EQ(registry->GetKind(L"Settings", L"Para7"), platform::Registry::Kind::String)
        << "not the list's key";
}

TEST_F(MostRecentlyUsedOptionsTest, OverflowKeepsOneExtraInMemoryAndTheMaximumInTheStore) {
    MruEncoderParameters list(section);
    for (int i = 1; i <= 6; ++i)
        list.Add(L"p" + std::to_wstring(i));
    // Add drops the last entry only when the list is above the maximum before the insertion. So p7
    // takes it from 6 to 7, while p8 first pushes p1 out and leaves 7 again.
    list.Add(L"p7");
    EXPECT_EQ(list.GetCount(), 7u) << "no removal while at the maximum";
    list.Add(L"p8");
    ASSERT_EQ(list.GetCount(), 7u);
    EXPECT_EQ(list.GetAt(0), L"p8");
    EXPECT_EQ(list.GetAt(6), L"p2") << "p1, the last one, went first";
    list.Add(L"p8");
    EXPECT_EQ(list.GetAt(1), L"p8") << "duplicates are kept";

    list.Save(false);
    EXPECT_EQ(StoredKeys().size(), 6u);
    MruEncoderParameters back(section);
    back.Load();
    EXPECT_EQ(back.GetCount(), 6u);
    // The store got p8, p8, p7, p6, p5, p4; p3, the seventh in memory, was not saved.
    EXPECT_EQ(back.GetAt(5), L"p4");
    back.RemoveAt(0);
    EXPECT_EQ(back.GetAt(0), L"p8");
}

TEST_F(MostRecentlyUsedOptionsTest, DefaultsSavedDeleteEveryKey) {
    MruRules rules(section);
    rules.Add(L"a");
    rules.Add(L"b");
    rules.Save(false);
    EXPECT_EQ(registry->GetString(L"Settings", L"Rule1", L""), L"b");
    EXPECT_EQ(registry->GetString(L"Settings", L"Rule2", L""), L"a");
    rules.SetDefaults();
    EXPECT_EQ(rules.GetCount(), 0u);
    rules.Save(false);
    EXPECT_TRUE(StoredKeys().empty());
}

TEST_F(MostRecentlyUsedOptionsTest, EmptyListWritesNothingIntoJson) {
    OptionsStoreJson document;
    MruEncoderParameters list;
    document.SaveSection(L"MruEncoderParameters", list);
    // A section that nothing is written to stays null, so an empty list leaves no object behind.
    EXPECT_TRUE(document.GetDocument()["MruEncoderParameters"].is_null());
    list.Add(L"x");
    document.SaveSection(L"MruEncoderParameters", list);
    EXPECT_EQ(document.GetDocument()["MruEncoderParameters"]["Para1"], "x");
    EXPECT_EQ(document.GetDocument()["MruEncoderParameters"].size(), 1u);
}

TEST_F(MostRecentlyUsedOptionsTest, EqualityLooksAtPrefixMaximumAndEntries) {
    MruEncoderParameters a, b;
    a.Add(L"x");
    EXPECT_NE(a, b);
    b.Add(L"x");
    EXPECT_EQ(a, b);
    // Same prefix and entry as a, but a maximum of 5 and not 6, which is enough to make them
    // differ.
    MostRecentlyUsedOptions other(L"Para", 5);
    other.Add(L"x");
    EXPECT_NE(static_cast<MostRecentlyUsedOptions &>(a), other);
    MostRecentlyUsedOptions copy(a);
    EXPECT_EQ(copy, a);
    EXPECT_EQ(copy.GetKeyPrefix(), L"Para");
}

} // namespace
