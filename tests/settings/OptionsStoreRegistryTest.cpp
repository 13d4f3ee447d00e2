/*
 * Checks the options store that keeps its values in a platform::Registry: what is written through
 * a section store must be found again by a new store on the same file. The fixture ties one
 * registry and one root store to a file in a scoped config folder, and the tests get their
 * sections from that root. Several tests also use the registry directly, which shows the stored
 * form: enumerations as numbers, reals as thousandths, lists not at all.
 */
#include "settings/OptionsStoreRegistry.h"

#include "settings/GlobalOptions.h"
#include "platform/Registry.h"

#include "tests/platform/ScopedConfigFolder.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

namespace {

class OptionsStoreRegistryTest : public ::testing::Test {
protected:
    std::filesystem::path File() const { return config.GetFolder() / "registry.json"; }

    // Has to stay ahead of registry: members are initialised in declaration order, and registry's
    // initialiser calls File(), which asks this folder for its path.
    ScopedConfigFolder config;
    std::shared_ptr<platform::Registry> registry = std::make_shared<platform::Registry>(File());
    std::shared_ptr<OptionsStore> root = std::make_shared<OptionsStoreRegistry>(registry);
};

TEST_F(OptionsStoreRegistryTest, EveryValueKindSurvivesANewStoreObject) {
    // The zero sits in the middle so that a copy which stops at a null byte would lose the 255.
    const unsigned char bytes[] = {9, 0, 255};
    {
        std::shared_ptr<OptionsStore> settings = root->GetSection(L"Settings");
        settings->WriteInt(L"Int", -5);
        settings->WriteBool(L"Bool", true);
        settings->WriteDouble(L"Double", 1.25);
        settings->WriteString(L"Text", L"t \u00e9");
        settings->WriteBinary(L"Binary", BinaryValue(bytes, 3));
        settings->WriteEnum(L"Mode", TempFolderMode::Working);
    }
    // The fixture's own registry is still open here, so the second one can find the values only if
    // the writes above already reached the file.
    auto reopened = std::make_shared<OptionsStoreRegistry>(std::make_shared<platform::Registry>(File()));
    std::shared_ptr<OptionsStore> settings = reopened->GetSection(L"Settings");
    int i = 0;
    bool b = false;
    double d = 0;
    std::wstring s;
    BinaryValue bin;
    TempFolderMode mode = TempFolderMode::SystemTemp;
    settings->ReadInt(L"Int", i, 0);
    settings->ReadBool(L"Bool", b, false);
    settings->ReadDouble(L"Double", d, 0);
    settings->ReadString(L"Text", s, L"");
    EXPECT_TRUE(settings->ReadBinary(L"Binary", bin));
    settings->ReadEnum(L"Mode", mode, TempFolderMode::SystemTemp);
    EXPECT_EQ(i, -5);
    EXPECT_TRUE(b);
    EXPECT_EQ(d, 1.25);
    EXPECT_EQ(s, L"t \u00e9");
    EXPECT_EQ(bin, BinaryValue(bytes, 3));
    EXPECT_EQ(mode, TempFolderMode::Working);
    EXPECT_EQ(reopened->GetRegistry()->GetInt(L"Settings", L"Mode", 0), 1136) << "enumerations as numbers";
    EXPECT_EQ(reopened->GetRegistry()->GetInt(L"Settings", L"Double", 0), 1250) << "reals x 1000";
}

TEST_F(OptionsStoreRegistryTest, MissingValuesGiveTheDefaultUnchanged) {
    std::shared_ptr<OptionsStore> settings = root->GetSection(L"Settings");
    double d = 0;
    // The default has six decimals; sent through the thousandths scaling it would come back as
    // 0.123.
    settings->ReadDouble(L"Missing", d, 0.123456);
    EXPECT_EQ(d, 0.123456);
    bool b = false;
    settings->ReadBool(L"Missing", b, true);
    EXPECT_TRUE(b);
    registry->WriteInt(L"Settings", L"Five", 5);
    // b is true already, but a value taken as missing would set it to the default false.
    settings->ReadBool(L"Five", b, false);
    EXPECT_TRUE(b) << "any non-zero number is on";
    BinaryValue bin;
    EXPECT_FALSE(settings->ReadBinary(L"Five", bin));
}

TEST_F(OptionsStoreRegistryTest, RealValuesAreStoredTimesAThousand) {
    // Digits past the thousandths are cut toward zero, not rounded: 45.0 / 78 is about 0.5769 and
    // is stored as 576, and -1.2345 gives -1234. NaN becomes 0, and values beyond the int range
    // stop at its ends.
    const std::pair<double, int> cases[] = {
        {1.2345, 1234}, {0.9, 900},       {0.7, 700}, {-0.9, -900},    {45.0 / 78, 576},
        {1.25, 1250},   {-1.2345, -1234}, {NAN, 0},   {1e12, INT_MAX}, {-1e12, INT_MIN},
    };
    for (const auto &[value, stored] : cases)
        EXPECT_EQ(OptionsStoreRegistry::ScaleReal(value), stored) << value;
}

TEST_F(OptionsStoreRegistryTest, RealValuesStayFixedOverManySaveLoadCycles) {
    std::shared_ptr<OptionsStore> settings = root->GetSection(L"Settings");
    for (double start : {0.7, 0.9, 45.0 / 78, 1.2345, -0.9, static_cast<double>(0.9f)}) {
        double value = start;
        settings->WriteDouble(L"Value", value);
        settings->ReadDouble(L"Value", value, 0);
        int first = registry->GetInt(L"Settings", L"Value", 0);
        // The first write may drop digits (1.2345 is stored as 1234 and read as 1.234); after that
        // neither the value nor the stored number may move. If a product just below a whole number
        // were cut to the next lower one, the value would drift down.
        double once = value;
        for (int cycle = 0; cycle < 50; ++cycle) {
            settings->WriteDouble(L"Value", value);
            settings->ReadDouble(L"Value", value, 0);
        }
        EXPECT_EQ(value, once) << start;
        EXPECT_EQ(registry->GetInt(L"Settings", L"Value", 0), first) << start;
    }
    // A float member (the recording's ratio) keeps its value too.
    float ratio = 0.9f;
    for (int cycle = 0; cycle < 50; ++cycle) {
        // Widened, 0.9f is about 0.89999998, so the product is a little under 900. Stored as 899
        // it would come back as 0.899 and miss 0.9f.
        double wide = ratio;
        settings->WriteDouble(L"Ratio", wide);
        settings->ReadDouble(L"Ratio", wide, 0);
        ratio = static_cast<float>(wide);
    }
    EXPECT_EQ(ratio, 0.9f);
}

TEST_F(OptionsStoreRegistryTest, SectionsMapOntoTheThreeRegistrySections) {
    struct Case {
        const wchar_t *name;
        const wchar_t *section;
        int primaryKeys;
    };
    // Only the exact spelling Batch turns primary keys off; the lower-case batch does not. Names
    // other than Encoders and Filters end up in Settings.
    const Case cases[] = {
        {L"Settings", L"Settings", 1}, {L"Batch", L"Settings", 0},    {L"batch", L"Settings", 1},
        {L"Global", L"Settings", 1},   {L"Encoders", L"Encoders", 1}, {L"Filters", L"Filters", 1},
        {L"View", L"Settings", 1},
    };
    for (const Case &c : cases) {
        auto section = std::dynamic_pointer_cast<OptionsStoreRegistry>(root->GetSection(c.name));
        ASSERT_TRUE(section);
        EXPECT_EQ(section->GetSectionName(), c.section) << codepage::ToUtf8(c.name);
        EXPECT_EQ(section->GetUsePrimaryKeys(), c.primaryKeys) << codepage::ToUtf8(c.name);
        EXPECT_TRUE(section->IsPersistent());
        EXPECT_FALSE(section->GetEnumerationsAsText());
    }
    std::shared_ptr<OptionsStore> batch = root->GetSection(L"Batch");
    // The same object, not merely the same section, so a nested group also keeps its parent's
    // choice of batch keys.
    EXPECT_EQ(batch->GetSection(L"Scan"), batch) << "nested groups write into their parent's section";
    EXPECT_EQ(root->GetSection(L""), root);
    EXPECT_EQ(root->GetSection(nullptr), root);
}

TEST_F(OptionsStoreRegistryTest, ListsAreNotKept) {
    std::shared_ptr<OptionsStore> settings = root->GetSection(L"Settings");
    std::vector<std::wstring> list = {L"x"};
    settings->WriteStringList(L"List", {L"a"});
    EXPECT_EQ(registry->GetKind(L"Settings", L"List"), platform::Registry::Kind::None);
    settings->ReadStringList(L"List", list);
    EXPECT_TRUE(list.empty());
    std::shared_ptr<OptionsStoreArray> array = settings->GetArray(L"Items");
    EXPECT_EQ(array->GetCount(), 0);
    // Append gives null here, so code that saves list elements has to test the result before
    // writing to it.
    EXPECT_EQ(array->Append(), nullptr);
    EXPECT_EQ(array->GetItem(0), nullptr);
}

TEST_F(OptionsStoreRegistryTest, DeleteValueRemovesIt) {
    std::shared_ptr<OptionsStore> settings = root->GetSection(L"Settings");
    settings->WriteString(L"Para1", L"x");
    settings->DeleteValue(L"Para1");
    settings->DeleteValue(L"Para9");
    // A new registry on the file shows that the deletion was saved, not just made in memory.
    EXPECT_EQ(platform::Registry(File()).GetKind(L"Settings", L"Para1"), platform::Registry::Kind::None);
}

} // namespace
