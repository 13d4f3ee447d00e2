/*
 * Covers the view settings and the window placement nested in them. A placement saves its six
 * values among the view values, so both share one registry key and one JSON object. The store
 * tests save a group, inspect the store itself or load a second group and compare. The last test
 * needs no store: it checks how a selection mode and a magnitude combine into the number the
 * getters return.
 */
#include "settings/ViewOptions.h"

#include "settings/OptionsStoreJson.h"
#include "settings/OptionsStoreRegistry.h"
#include "platform/Registry.h"

#include "tests/platform/ScopedConfigFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

TEST(WindowPlacementTest, StoreWithoutKeysLoadsAnUnsetPlacement) {
    OptionsStoreJson store;
    store.Parse("{}");
    WindowPlacement placement;
    // Loading from the empty store must leave the placement unset even after this change.
    placement.record.flags = 0;
    placement.Load(store);
    EXPECT_FALSE(placement.IsSet());
    EXPECT_EQ(placement.record.showCmd, UINT32_MAX);
}

TEST(WindowPlacementTest, SavesSixValuesAndLoadsThemBack) {
    ScopedConfigFolder config;
    auto registry = std::make_shared<platform::Registry>(config.GetFolder() / "registry.json");
    auto root = std::make_shared<OptionsStoreRegistry>(registry);
    WindowPlacement placement(root->GetSection(L"View"));
    placement.record.flags = 0;
    placement.record.showCmd = 1;
    placement.record.rcNormalPosition = {100, 50, 900, 700};
    // The two points are set only to show that saving leaves them out; the loaded record has them
    // at 0.
    placement.record.ptMinPosition = {5, 6};
    placement.record.ptMaxPosition = {7, 8};
    EXPECT_TRUE(placement.Save(false));
    const std::pair<const wchar_t *, int> written[] = {{L"Left", 100},   {L"Right", 900}, {L"Top", 50},
                                                       {L"Bottom", 700}, {L"Show", 1},    {L"Flags", 0}};
    // The values go under "Settings" although the section is named "View". The fallback -99
    // matches none of them, so a missing key fails.
    for (const auto &[key, value] : written)
        EXPECT_EQ(registry->GetInt(L"Settings", key, -99), value) << codepage::ToUtf8(key);
    EXPECT_EQ(registry->GetValueNames(L"Settings").size(), 6u) << "nothing else is written";

    WindowPlacement loaded(root->GetSection(L"View"));
    loaded.Load();
    EXPECT_TRUE(loaded.IsSet());
    EXPECT_EQ(loaded.record.length, 44u);
    EXPECT_EQ(loaded.record.ptMinPosition.x, 0);
    EXPECT_EQ(loaded.record.ptMaxPosition.y, 0);
    // Clears what was never stored, so the two records can match in full.
    placement.record.ptMinPosition = {0, 0};
    placement.record.ptMaxPosition = {0, 0};
    EXPECT_EQ(loaded, placement);
    loaded.record.ptMaxPosition.x = 1;
    EXPECT_NE(loaded, placement) << "every byte of the record counts";
}

TEST(ViewOptionsTest, PlacementAndViewValuesShareOneJsonObject) {
    ViewOptions view;
    view.Placement.record.flags = 0;
    view.Placement.record.rcNormalPosition = {1, 2, 3, 4};
    OptionsStoreJson document;
    document.SaveSection(L"View", view);
    const nlohmann::json &object = document.GetDocument()["View"];
    EXPECT_EQ(object["FindSel"], "Mag30");
    EXPECT_EQ(object["ListSel"], "User");
    EXPECT_EQ(object["Background"], "Classic");
    EXPECT_EQ(object["Left"], 1);
    EXPECT_EQ(object["Bottom"], 4);
    // FindTime is 0.0 here and must still be written as a float, not as the integer 0.
    EXPECT_TRUE(object["FindTime"].is_number_float());
    EXPECT_EQ(object["Graticule"], true);
    EXPECT_EQ(object.size(), 21u) << "fifteen view values and six placement values";
}

TEST(ViewOptionsTest, FindTimeKeepsItsFractionInBothStores) {
    ScopedConfigFolder config;
    auto root = std::make_shared<OptionsStoreRegistry>(
        std::make_shared<platform::Registry>(config.GetFolder() / "r.json"));
    ViewOptions view(root->GetSection(L"View"));
    view.FindTime = 12.345;
    view.Save(false);
    // The registry holds whole thousandths, 12.345 * 1000 = 12345, so decimals beyond the third
    // would not survive there.
    EXPECT_EQ(root->GetRegistry()->GetInt(L"Settings", L"FindTime", 0), 12345);
    ViewOptions back(root->GetSection(L"View"));
    back.Load();
    EXPECT_DOUBLE_EQ(back.FindTime, 12.345);
}

TEST(ViewOptionsTest, DerivedMagnitudes) {
    // User gives the magnitude less one, so 7 gives 6, while View30 and View15 ignore it. All
    // gives -1, and so does the cast value 5.
    const std::pair<ListSelectionMode, int> list[] = {{ListSelectionMode::View30, 30},
                                                      {ListSelectionMode::View15, 15},
                                                      {ListSelectionMode::User, 6},
                                                      {ListSelectionMode::All, -1},
                                                      {static_cast<ListSelectionMode>(5), -1}};
    for (const auto &[mode, expected] : list) {
        ViewOptions view;
        view.ClickListSelection = mode;
        view.ClickListMagnitude = 7;
        EXPECT_EQ(view.GetClickListMinMagnitude(), expected) << static_cast<int>(mode);
    }
    // Here the magnitude is the default 0, and 0 - 1 = -1 is the same result as All.
    ViewOptions fresh;
    EXPECT_EQ(fresh.GetClickListMinMagnitude(), -1) << "User with magnitude 0 shows all";

    // User gives FindMagnitude itself, here the default 5, without the subtraction made for the
    // click list. Manual, Cue, Cut and Timed give distinct negative numbers, and the cast value 0
    // falls back to 30.
    const std::pair<FindSelectionMode, int> find[] = {
        {FindSelectionMode::Mag30, 30},  {FindSelectionMode::Mag15, 15},         {FindSelectionMode::User, 5},
        {FindSelectionMode::Manual, -2}, {FindSelectionMode::Cue, -1},           {FindSelectionMode::Cut, -8},
        {FindSelectionMode::Timed, -7},  {static_cast<FindSelectionMode>(0), 30}};
    for (const auto &[mode, expected] : find) {
        ViewOptions view;
        view.FindSelection = mode;
        EXPECT_EQ(view.GetFindMagnitude(), expected) << static_cast<int>(mode);
    }
}

} // namespace
