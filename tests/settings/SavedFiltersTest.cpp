/*
 * Exercises the list of named equalizer curves in memory and through both kinds of store. A store
 * holds two entries for a filter: a numbered key such as Filt00 whose text is the name, and a key
 * with that name whose binary value is the curve. Many of the rules tested here follow from this
 * layout, such as the refused names, the renumbering on save and the skipping of entries without a
 * curve. The parameterized tests save, reopen the store from disk and load into a new list, while
 * the plain tests write the keys by hand to reach states that SetProfile would refuse.
 */
#include "settings/SavedFilters.h"

#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "platform/Registry.h"
#include "settings/OptionsStoreJson.h"
#include "settings/OptionsStoreRegistry.h"

#include "tests/platform/ScopedConfigFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace {

// Builds a three-point curve whose middle point, index 1, carries the gain. Tests recognize a
// curve by reading that gain back. The table is updated last because the points are assigned
// directly.
EqualizerProfile Curve(int gain, int rate = 44100) {
    EqualizerProfile profile;
    profile.SetRateInUse(rate);
    profile.GetPoints().assign({Fix{0, 0, 0}, Fix{100, 0, static_cast<int16_t>(gain)}, Fix{255, 0, 0}});
    profile.UpdateTable();
    return profile;
}

std::vector<std::wstring> Names(const SavedFilters &filters) {
    std::vector<std::wstring> names;
    for (int i = 0; i < filters.GetCount(); ++i)
        names.push_back(filters.ElementAt(i).Name);
    return names;
}

// Gives the curve in its stored binary form, so that tests can write a filter's entry without
// going through SavedFilters.
BinaryValue PointsOf(const EqualizerProfile &profile) {
    BinaryValue value;
    profile.SavePoints(value);
    return value;
}

// Each test runs over both stores: the registry's "Filters" section and a JSON document's.
struct StoreKind {
    const char *name;
    std::function<std::shared_ptr<OptionsStore>(const std::filesystem::path &)> make;
};

// GoogleTest finds this overload through the namespace of StoreKind and uses it to show the
// parameter by name in its messages.
void PrintTo(const StoreKind &kind, std::ostream *os) {
    *os << kind.name;
}

// Runs a test body once for each store kind, on a fresh folder. Both the first store and the
// reopened ones are made from the same root, so data passes between them only through the files
// there.
class SavedFiltersStoreTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override { store_ = GetParam().make(config_.GetRoot()); }
    // A second store over the same data, as after a restart.
    std::shared_ptr<OptionsStore> Reopen() { return GetParam().make(config_.GetRoot()); }

    OptionsStore &Store() { return *store_; }

    // Declared before the store because members are destroyed in reverse order: the store is
    // released first, then the folder it was made from.
    ScopedConfigFolder config_;
    std::shared_ptr<OptionsStore> store_;
};

// Each factory must be able to open data left by an earlier store as well as start from an empty
// folder, since SetUp and Reopen both call it.
const StoreKind kStores[] = {
    {"Registry",
     [](const std::filesystem::path &root) -> std::shared_ptr<OptionsStore> {
         auto registry = std::make_shared<platform::Registry>(root / "registry.json");
         return std::make_shared<OptionsStoreRegistry>(registry, L"Filters");
     }},
    {"Json",
     [](const std::filesystem::path &root) -> std::shared_ptr<OptionsStore> {
         // A settings file written and read again.
         auto path = (root / "settings.json").wstring();
         // On the first call there is no file yet and the document stays empty. Later calls see
         // only what SaveAndFlush wrote to the file.
         auto store = std::make_shared<OptionsStoreJson>();
         if (std::filesystem::exists(root / "settings.json"))
             store->LoadFile(path);
         return store;
     }},
};

// Saves into the store and makes the change durable (the JSON store is written to its file).
void SaveAndFlush(SavedFilters &filters, OptionsStore &store, const std::filesystem::path &root) {
    // The scope is closed explicitly instead of at the end of the function, so that the update is
    // over before the JSON file is written.
    OptionsStore::UpdateScope scope(store);
    filters.Save(store, false);
    scope.Close();
    // The cast gives null for the registry store, which needs no further step here. A failed
    // ASSERT leaves only this helper, and the calling test carries on.
    if (auto *json = dynamic_cast<OptionsStoreJson *>(&store)) {
        ASSERT_EQ(json->SaveFile((root / "settings.json").wstring()), 1);
    }
}

TEST_P(SavedFiltersStoreTest, SaveOverwriteDeleteAndReload) {
    SavedFilters filters;
    ASSERT_TRUE(filters.SetProfile(L"A", Curve(3)));
    ASSERT_TRUE(filters.SetProfile(L"B", Curve(-6, 48000)));
    ASSERT_TRUE(filters.SetProfile(L"C", Curve(9)));
    SaveAndFlush(filters, Store(), config_.GetRoot());

    SavedFilters loaded;
    loaded.Load(*Reopen());
    EXPECT_EQ(Names(loaded), (std::vector<std::wstring>{L"A", L"B", L"C"}));
    EqualizerProfile b;
    ASSERT_TRUE(loaded.GetProfile(L"B", b));
    EXPECT_EQ(b.GetSampleRate(), 48000);
    EXPECT_EQ(b.GetPoints()[1].gain, -6);

    // Overwrite keeps the place; delete keeps the order of the rest.
    ASSERT_TRUE(loaded.SetProfile(L"A", Curve(12)));
    ASSERT_TRUE(loaded.Remove(L"C"));
    EXPECT_FALSE(loaded.Remove(L"C"));
    // The reopened store still holds A, B and C from the first save, so this save also has to get
    // rid of what belonged to C.
    auto store = Reopen();
    SaveAndFlush(loaded, *store, config_.GetRoot());

    SavedFilters again;
    again.Load(*Reopen());
    EXPECT_EQ(Names(again), (std::vector<std::wstring>{L"A", L"B"}));
    EqualizerProfile a;
    ASSERT_TRUE(again.GetProfile(L"A", a));
    EXPECT_EQ(a.GetPoints()[1].gain, 12);
}

TEST_P(SavedFiltersStoreTest, MoreThanAHundredFiltersAllComeBack) {
    SavedFilters filters;
    // 130 filters take the numbering past two digits, so both Filt00 and three-digit keys are in
    // use.
    for (int i = 0; i < 130; ++i)
        ASSERT_TRUE(filters.SetProfile(Format(L"Curve %d", i), Curve(i % 20)));
    SaveAndFlush(filters, Store(), config_.GetRoot());

    SavedFilters loaded;
    loaded.Load(*Reopen());
    ASSERT_EQ(loaded.GetCount(), 130);
    EXPECT_EQ(loaded.ElementAt(129).Name, L"Curve 129");
    EqualizerProfile last;
    ASSERT_TRUE(loaded.GetProfile(L"Curve 129", last));
    EXPECT_EQ(last.GetPoints()[1].gain, 129 % 20);

    // A shorter list saved over it leaves no numbered key behind, below 100 or above.
    for (int i = 30; i < 130; ++i)
        ASSERT_TRUE(loaded.Remove(Format(L"Curve %d", i)));
    auto store = Reopen();
    SaveAndFlush(loaded, *store, config_.GetRoot());
    SavedFilters shorter;
    shorter.Load(*Reopen());
    EXPECT_EQ(shorter.GetCount(), 30);
}

// A filter drawn at 48 kHz (and at the other rates a recording may have) keeps its frequencies through
// every store and read, as the filter settings use it: read, then brought to the recording's rate.
TEST_P(SavedFiltersStoreTest, CyclesAtOtherRatesKeepThePoints) {
    // The same store serves all four rates, so from the second rate on SetProfile replaces the
    // Presence curve of the rate before.
    for (const int rate : {48000, 32000, 96000, 22050}) {
        SCOPED_TRACE(rate);
        EqualizerProfile drawn = Curve(4, rate);
        drawn.GetPoints().assign({Fix{0, 0, 0}, Fix{37, 0, 4}, Fix{180, 0, -3}, Fix{255, 0, 0}});
        drawn.UpdateTable();
        // Taken once before the cycles and never refreshed, so each cycle is compared with the
        // original drawing and not with the previous result.
        const FixArray expected = drawn.GetPoints();
        EqualizerProfile current = drawn;
        for (int cycle = 0; cycle < 5; ++cycle) {
            SCOPED_TRACE(cycle);
            {
                SavedFilters filters;
                filters.Load(Store());
                ASSERT_TRUE(filters.SetProfile(L"Presence", current));
                SaveAndFlush(filters, Store(), config_.GetRoot());
            }
            // Replaces the store with one read from disk, so the next cycle also starts from the
            // persisted data.
            store_ = Reopen();
            SavedFilters reread;
            reread.Load(Store());
            EqualizerProfile loaded;
            ASSERT_TRUE(reread.GetProfile(L"Presence", loaded));
            // The new profile was not yet set to this rate, and the points are compared only after
            // it has been.
            loaded.SetRateInUse(rate);
            EXPECT_EQ(loaded.GetPoints(), expected);
            // The result is fed into the next cycle, so even a small shift per save and load would
            // add up over the five rounds.
            current = loaded;
        }
    }
}

// The suffix becomes part of the test name, which GoogleTest limits to letters, digits and
// underscores and requires to be unique.
INSTANTIATE_TEST_SUITE_P(Stores, SavedFiltersStoreTest, ::testing::ValuesIn(kStores),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SavedFiltersTest, LoadSkipsGapsAndEntriesWithoutCurve) {
    OptionsStoreJson store;
    const EqualizerProfile curve = Curve(4);
    // Filt00 has an empty name and Filt02 names a curve that does not exist. Both are passed over
    // without ending the scan, and so is the long gap before Filt50.
    store.WriteString(L"Filt00", L"");
    store.WriteString(L"Filt01", L"One");
    store.WriteBinary(L"One", PointsOf(curve));
    store.WriteString(L"Filt02", L"NoCurve");
    store.WriteString(L"Filt03", L"Three");
    store.WriteBinary(L"Three", PointsOf(curve));
    // A name that is itself a numbered key is never a filter's (its "curve" is the other entry's text).
    store.WriteString(L"Filt04", L"Filt01");
    store.WriteString(L"Filt50", L"Fifty");
    store.WriteBinary(L"Fifty", PointsOf(curve));

    SavedFilters filters;
    filters.Load(store);
    EXPECT_EQ(Names(filters), (std::vector<std::wstring>{L"One", L"Three", L"Fifty"}));

    // Saving numbers the three loaded filters afresh without gaps, so Fifty moves from Filt50 to
    // Filt02. The stale Filt07 already in the target is removed although no filter replaces it.
    OptionsStoreJson saved;
    saved.WriteString(L"Filt07", L"Stale");
    filters.Save(saved, false);
    EXPECT_EQ(saved.GetDocument()["Filt00"], "One");
    EXPECT_EQ(saved.GetDocument()["Filt02"], "Fifty");
    EXPECT_FALSE(saved.GetDocument().contains("Filt03"));
    EXPECT_FALSE(saved.GetDocument().contains("Filt07"));
    EXPECT_FALSE(saved.GetDocument().contains("Filt100"));
}

TEST(SavedFiltersTest, EmptyNamesAndEmptyPointsAreNotWritten) {
    OptionsStoreJson store;
    store.WriteString(L"Filt00", L"Kept");
    store.WriteBinary(L"Kept", PointsOf(Curve(1)));
    store.WriteString(L"Filt01", L"NoPoints");
    // An empty binary value is not the same as a missing one: this entry is loaded and counted,
    // and is left out only on saving.
    store.WriteBinary(L"NoPoints", BinaryValue());
    SavedFilters filters;
    filters.Load(store);
    ASSERT_EQ(filters.GetCount(), 2);
    // ElementAt gives access to the stored entry itself, so a name can be changed here without
    // passing CheckName.
    filters.ElementAt(0).Name.clear();

    OptionsStoreJson saved;
    filters.Save(saved, true);
    EXPECT_FALSE(saved.GetDocument().contains("Filt00"));
}

TEST(SavedFiltersTest, NamesAreExactAndTheFirstMatchCounts) {
    // Loading accepts names that differ only in case, as well as repeated names, though SetProfile
    // would refuse a new name that differs only in case. Filt00 and Filt02 both name Hiss and so
    // share the one curve stored under that key.
    OptionsStoreJson store;
    store.WriteString(L"Filt00", L"Hiss");
    store.WriteBinary(L"Hiss", PointsOf(Curve(2)));
    store.WriteString(L"Filt01", L"hiss");
    store.WriteBinary(L"hiss", PointsOf(Curve(5)));
    store.WriteString(L"Filt02", L"Hiss");
    SavedFilters filters;
    filters.Load(store);
    EXPECT_EQ(Names(filters), (std::vector<std::wstring>{L"Hiss", L"hiss", L"Hiss"}));
    EXPECT_TRUE(filters.Contains(L"hiss"));
    EXPECT_FALSE(filters.Contains(L"HISS"));

    EqualizerProfile profile = Curve(-1);
    // A failed lookup must leave the caller's profile as it was, so the gain is still -1.
    EXPECT_FALSE(filters.GetProfile(L"HISS", profile));
    EXPECT_EQ(profile.GetPoints()[1].gain, -1);
    ASSERT_TRUE(filters.GetProfile(L"hiss", profile));
    EXPECT_EQ(profile.GetPoints()[1].gain, 5);

    // Only the first of the two Hiss entries goes; the later one stays behind hiss.
    ASSERT_TRUE(filters.Remove(L"Hiss"));
    EXPECT_EQ(Names(filters), (std::vector<std::wstring>{L"hiss", L"Hiss"}));
}

TEST(SavedFiltersTest, SetProfileReplacesInPlaceAndGetProfileReturnsTheNewCurve) {
    SavedFilters filters;
    ASSERT_TRUE(filters.SetProfile(L"A", Curve(1)));
    ASSERT_TRUE(filters.SetProfile(L"B", Curve(2)));
    // Setting an existing name replaces its curve but not its position, so A stays ahead of B and
    // no third entry appears.
    ASSERT_TRUE(filters.SetProfile(L"A", Curve(7)));
    EXPECT_EQ(Names(filters), (std::vector<std::wstring>{L"A", L"B"}));
    EqualizerProfile profile;
    ASSERT_TRUE(filters.GetProfile(L"A", profile));
    EXPECT_EQ(profile.GetPoints()[1].gain, 7);
}

// A saved curve is loaded where the profile is used (its rate in use stays), and a profile holds a
// saved filter's curve while it has the same points drawn at the same rate, wherever it is used.
TEST(SavedFiltersTest, GetProfileKeepsTheRateInUseAndHoldsCurveComparesThePoints) {
    SavedFilters filters;
    ASSERT_TRUE(filters.SetProfile(L"A", Curve(3)));
    EqualizerProfile profile;
    // Setting 96000 reads back as 48000 below. Loading the curve does not replace that with the
    // curve's own 44100, which GetSampleRate reports separately.
    profile.SetRateInUse(96000);
    ASSERT_TRUE(filters.GetProfile(L"A", profile));
    EXPECT_EQ(profile.GetRateInUse(), 48000);
    EXPECT_EQ(profile.GetSampleRate(), 44100);
    EXPECT_TRUE(filters.HoldsCurve(L"A", profile));
    // Changing only the rate in use does not break the match with the saved curve.
    profile.SetRateInUse(0);
    EXPECT_TRUE(filters.HoldsCurve(L"A", profile));

    // Three ways to lose the match: one gain step on a point, adopting another rate in use, and
    // switching to table mode.
    EqualizerProfile edited = profile;
    edited.GetPoints()[1].gain += 1;
    EqualizerProfile moved = profile;
    moved.SetRateInUse(48000);
    moved.AdoptRateInUse();
    EqualizerProfile table = profile;
    table.SetTableMode(true);
    for (const EqualizerProfile *p : {&edited, &moved, &table})
        EXPECT_FALSE(filters.HoldsCurve(L"A", *p));
    // An unknown name and an empty one give false instead of an error.
    EXPECT_FALSE(filters.HoldsCurve(L"B", profile));
    EXPECT_FALSE(filters.HoldsCurve(L"", profile));
}

TEST(SavedFiltersTest, NamesThatWouldCollideWithTheStoreKeysAreRefused) {
    SavedFilters filters;
    ASSERT_TRUE(filters.SetProfile(L"Rumble", Curve(1)));
    // A name is reserved when it consists of Filt in any case followed by digits only, however
    // many: Filt7 and FILT123 are refused, while Filt and Filt12a pass. Such a name used as a
    // curve key could overwrite a numbered entry. rumble clashes with the stored Rumble, but the
    // exact spelling is valid because it means overwriting.
    const struct {
        const wchar_t *name;
        SavedFilters::NameCheck check;
    } cases[] = {
        {L"", SavedFilters::NameCheck::Empty},
        {L"Filt00", SavedFilters::NameCheck::ReservedKey},
        {L"filt42", SavedFilters::NameCheck::ReservedKey},
        {L"FILT123", SavedFilters::NameCheck::ReservedKey},
        {L"Filt7", SavedFilters::NameCheck::ReservedKey},
        {L"rumble", SavedFilters::NameCheck::CaseClash},
        {L"Rumble", SavedFilters::NameCheck::Valid},
        {L"Filt", SavedFilters::NameCheck::Valid},
        {L"Filter 1", SavedFilters::NameCheck::Valid},
        {L"Filt12a", SavedFilters::NameCheck::Valid},
        {L"My Filt00", SavedFilters::NameCheck::Valid},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        EXPECT_EQ(filters.CheckName(c.name), c.check);
        // The valid cases add to the same list as the loop runs, so the count is taken anew for
        // each case.
        const int before = filters.GetCount();
        EXPECT_EQ(filters.SetProfile(c.name, Curve(3)), c.check == SavedFilters::NameCheck::Valid);
        if (c.check != SavedFilters::NameCheck::Valid) {
            EXPECT_EQ(filters.GetCount(), before);
        }
    }
}

TEST(SavedFiltersTest, GetProfileGivesTheSameCurveEveryTimeAndSurvivesDamage) {
    SavedFilters filters;
    ASSERT_TRUE(filters.SetProfile(L"Wide", Curve(6, 48000)));
    EqualizerProfile first, second;
    ASSERT_TRUE(filters.GetProfile(L"Wide", first));
    // The second read must match the first, so reading a curve may not use up or alter the stored
    // data.
    ASSERT_TRUE(filters.GetProfile(L"Wide", second));
    EXPECT_EQ(first.GetPoints(), second.GetPoints());
    EXPECT_EQ(first.GetSampleRate(), second.GetSampleRate());

    OptionsStoreJson store;
    store.WriteString(L"Filt00", L"Damaged");
    // Two bytes do not make a readable curve. Loading still lists the filter, and the failure
    // shows only in GetProfile, which leaves the caller's gain at -2.
    const uint8_t bytes[2] = {1, 2};
    store.WriteBinary(L"Damaged", BinaryValue(bytes, 2));
    SavedFilters damaged;
    damaged.Load(store);
    ASSERT_EQ(damaged.GetCount(), 1);
    EqualizerProfile profile = Curve(-2);
    EXPECT_FALSE(damaged.GetProfile(L"Damaged", profile));
    EXPECT_EQ(profile.GetPoints()[1].gain, -2);
}

TEST(SavedFiltersTest, ElementAtChecksItsIndexAndTheCollectionIsNeverCopied) {
    SavedFilters filters;
    ASSERT_TRUE(filters.SetProfile(L"Only", Curve(1)));
    EXPECT_EQ(filters.ElementAt(0).Name, L"Only");
    // With one entry, 1 is the first index past the end. It is refused just like a negative index.
    EXPECT_THROW(filters.ElementAt(1), InvalidArgException);
    EXPECT_THROW(filters.ElementAt(-1), InvalidArgException);

    SavedFilters other;
    // Assignment compiles but transfers nothing, and comparison is false even for a list with
    // itself. Code that needs to copy a list or detect a change in it cannot rely on these
    // operators.
    other = filters;
    EXPECT_EQ(other.GetCount(), 0);
    EXPECT_FALSE(filters == filters);
    filters.SetDefaults();
    EXPECT_EQ(filters.GetCount(), 0);
}

} // namespace
