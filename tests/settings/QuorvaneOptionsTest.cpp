/*
 * Takes a whole tree of options through its stores: out to a JSON settings file, back in from JSON
 * or from an older binary form, and on into the registry, from where a second root must read the
 * same. The fixture supplies a scoped config folder, a registry and a recorder for the messages
 * shown. The usual path is to change values group by group, save, load and compare the result as
 * JSON text, with an exact text for the defaults. Loads that fail must report one message and
 * leave the option values and the registry as they were.
 */
#include "settings/QuorvaneOptions.h"

#include "foundation/Archive.h"
#include "foundation/CodePage.h"
#include "foundation/Exceptions.h"
#include "foundation/Prompt.h"
#include "platform/Registry.h"
#include "settings/LegacySettingsFile.h"
#include "settings/OptionsStoreJson.h"
#include "settings/OptionsStoreRegistry.h"

#include "tests/platform/ScopedConfigFolder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingPrompter.h"
#include "tests/support/WideText.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace {

// Every group at its defaults, as "Save Settings..." writes them.
const char kDefaultsFile[] = "{\n"
                             "    \"Batch\": {\n"
                             "        \"AmplifyPercent\": 100,\n"
                             "        \"Filter\": {\n"
                             "            \"DeviceEq\": \"RIAA\",\n"
                             "            \"EnableHiss\": false,\n"
                             "            \"EnableTreble\": false,\n"
                             "            \"EqEnabled\": false,\n"
                             "            \"Filter Save Settings\": false,\n"
                             "            \"FilterName\": \"\",\n"
                             "            \"FilterPreviewLoop\": false,\n"
                             "            \"FilterPreviewPeriod\": \"Short\",\n"
                             "            \"FilterReplace\": \"Replace\",\n"
                             "            \"Graphic\": false,\n"
                             "            \"Hum\": false,\n"
                             "            \"HumFrequency\": 260,\n"
                             "            \"HumSubtractor\": 2,\n"
                             "            \"RecordingEq\": \"RIAA\",\n"
                             "            \"Rumble\": false,\n"
                             "            \"RumbleFrequency\": 20,\n"
                             "            \"RumbleRollOff\": 1000,\n"
                             "            \"RumbleToMono\": false,\n"
                             "            \"Subtractor\": 2,\n"
                             "            \"Treble\": 0\n"
                             "        },\n"
                             "        \"Output\": {\n"
                             "            \"Ape Level\": 2,\n"
                             "            \"Balance\": false,\n"
                             "            \"External\": {\n"
                             "                \"Encoder\": \"\",\n"
                             "                \"Encoder Path\": \"\",\n"
                             "                \"External Encoder\": 0,\n"
                             "                \"External Index\": -1,\n"
                             "                \"Parameters\": \"\"\n"
                             "            },\n"
                             "            \"File Type\": \"Wave\",\n"
                             "            \"Flac Level\": 1,\n"
                             "            \"Mp3Settings\": {\n"
                             "                \"Mp3 Abr\": 192,\n"
                             "                \"Mp3 Cbr\": 320,\n"
                             "                \"Mp3 Mode\": \"Variable\",\n"
                             "                \"Mp3 Quality\": 8\n"
                             "            },\n"
                             "            \"NamingRule\": \"\",\n"
                             "            \"NormGain\": -1,\n"
                             "            \"Normalise\": false,\n"
                             "            \"Ogg Quality\": 5,\n"
                             "            \"Output Path\": \"\",\n"
                             "            \"Overwrite\": false,\n"
                             "            \"Resample\": {\n"
                             "                \"Resample\": false,\n"
                             "                \"Resample 2pass\": false,\n"
                             "                \"Resample Bits\": 16,\n"
                             "                \"Resample Dither\": \"None\",\n"
                             "                \"Resample PDF\": \"Rectangular\",\n"
                             "                \"Resample Rate\": 44100\n"
                             "            },\n"
                             "            \"Rules\": null,\n"
                             "            \"Scale\": false,\n"
                             "            \"Trim\": false,\n"
                             "            \"UseIndex\": false\n"
                             "        },\n"
                             "        \"Save Settings\": 0,\n"
                             "        \"Scan\": {\n"
                             "            \"DetectUpsampled16\": true,\n"
                             "            \"Gapless\": true,\n"
                             "            \"Merge As Tracks\": false,\n"
                             "            \"Scan\": true,\n"
                             "            \"ScanDialog\": false,\n"
                             "            \"Source\": \"Vinyl\",\n"
                             "            \"Split Tracks\": true,\n"
                             "            \"Subtractor\": 2,\n"
                             "            \"WebImport\": true,\n"
                             "            \"ZoDidok\": {\n"
                             "                \"AGC\": 0,\n"
                             "                \"Cor Width\": \"Normal\",\n"
                             "                \"Discriminator\": 0,\n"
                             "                \"Min Magnitude\": 0,\n"
                             "                \"Mode\": \"PerChannel\",\n"
                             "                \"Sensitivity\": 3,\n"
                             "                \"SuperRepeat\": 0,\n"
                             "                \"ZoDidok\": false\n"
                             "            }\n"
                             "        }\n"
                             "    },\n"
                             "    \"Encoders\": null,\n"
                             "    \"Filters\": null,\n"
                             "    \"Global\": {\n"
                             "        \"AutoSave\": false,\n"
                             "        \"Encoder Path\": \"/Encoders\",\n"
                             "        \"InputDevice\": -1,\n"
                             "        \"OutputDevice\": -1,\n"
                             "        \"PathName\": \"\",\n"
                             "        \"RecordPath\": \"\",\n"
                             "        \"Temp Mode\": \"SystemTemp\",\n"
                             "        \"Temp Path\": \"\",\n"
                             "        \"VolControl\": \"\"\n"
                             "    },\n"
                             "    \"MruEncoderParameters\": null,\n"
                             "    \"Recording\": {\n"
                             "        \"Convert Mode\": \"None\",\n"
                             "        \"Convert Ratio\": 1.0,\n"
                             "        \"RecordBits\": 16,\n"
                             "        \"RecordMode\": \"Manual\",\n"
                             "        \"RecordRate\": 44100,\n"
                             "        \"RecordTime\": 1\n"
                             "    },\n"
                             "    \"Settings\": {\n"
                             "        \"AmplifyPercent\": 100,\n"
                             "        \"Filter\": {\n"
                             "            \"DeviceEq\": \"RIAA\",\n"
                             "            \"EnableHiss\": false,\n"
                             "            \"EnableTreble\": false,\n"
                             "            \"EqEnabled\": false,\n"
                             "            \"Filter Save Settings\": false,\n"
                             "            \"FilterName\": \"\",\n"
                             "            \"FilterPreviewLoop\": false,\n"
                             "            \"FilterPreviewPeriod\": \"Short\",\n"
                             "            \"FilterReplace\": \"Replace\",\n"
                             "            \"Graphic\": false,\n"
                             "            \"Hum\": false,\n"
                             "            \"HumFrequency\": 260,\n"
                             "            \"HumSubtractor\": 2,\n"
                             "            \"RecordingEq\": \"RIAA\",\n"
                             "            \"Rumble\": false,\n"
                             "            \"RumbleFrequency\": 20,\n"
                             "            \"RumbleRollOff\": 1000,\n"
                             "            \"RumbleToMono\": false,\n"
                             "            \"Subtractor\": 2,\n"
                             "            \"Treble\": 0\n"
                             "        },\n"
                             "        \"Output\": {\n"
                             "            \"Ape Level\": 2,\n"
                             "            \"Balance\": false,\n"
                             "            \"External\": {\n"
                             "                \"Encoder\": \"\",\n"
                             "                \"Encoder Path\": \"\",\n"
                             "                \"External Encoder\": 0,\n"
                             "                \"External Index\": -1,\n"
                             "                \"Parameters\": \"\"\n"
                             "            },\n"
                             "            \"File Type\": \"Wave\",\n"
                             "            \"Flac Level\": 1,\n"
                             "            \"Mp3Settings\": {\n"
                             "                \"Mp3 Abr\": 192,\n"
                             "                \"Mp3 Cbr\": 320,\n"
                             "                \"Mp3 Mode\": \"Variable\",\n"
                             "                \"Mp3 Quality\": 8\n"
                             "            },\n"
                             "            \"NamingRule\": \"\",\n"
                             "            \"NormGain\": -1,\n"
                             "            \"Normalise\": false,\n"
                             "            \"Ogg Quality\": 5,\n"
                             "            \"Output Path\": \"\",\n"
                             "            \"Overwrite\": false,\n"
                             "            \"Resample\": {\n"
                             "                \"Resample\": false,\n"
                             "                \"Resample 2pass\": false,\n"
                             "                \"Resample Bits\": 16,\n"
                             "                \"Resample Dither\": \"None\",\n"
                             "                \"Resample PDF\": \"Rectangular\",\n"
                             "                \"Resample Rate\": 44100\n"
                             "            },\n"
                             "            \"Rules\": null,\n"
                             "            \"Scale\": false,\n"
                             "            \"Trim\": false,\n"
                             "            \"UseIndex\": false\n"
                             "        },\n"
                             "        \"Save Settings\": 0,\n"
                             "        \"Scan\": {\n"
                             "            \"DetectUpsampled16\": true,\n"
                             "            \"Gapless\": true,\n"
                             "            \"Merge As Tracks\": false,\n"
                             "            \"Scan\": true,\n"
                             "            \"ScanDialog\": false,\n"
                             "            \"Source\": \"Vinyl\",\n"
                             "            \"Split Tracks\": true,\n"
                             "            \"Subtractor\": 2,\n"
                             "            \"WebImport\": true,\n"
                             "            \"ZoDidok\": {\n"
                             "                \"AGC\": 0,\n"
                             "                \"Cor Width\": \"Normal\",\n"
                             "                \"Discriminator\": 0,\n"
                             "                \"Min Magnitude\": 0,\n"
                             "                \"Mode\": \"PerChannel\",\n"
                             "                \"Sensitivity\": 3,\n"
                             "                \"SuperRepeat\": 0,\n"
                             "                \"ZoDidok\": false\n"
                             "            }\n"
                             "        }\n"
                             "    },\n"
                             "    \"Track\": {\n"
                             "        \"Fade Linear\": false,\n"
                             "        \"FadeIn\": \"0\",\n"
                             "        \"FadeOut\": \"0\",\n"
                             "        \"PostSilence\": \"0\",\n"
                             "        \"PreSilence\": \"0\"\n"
                             "    },\n"
                             "    \"View\": {\n"
                             "        \"AutoScale\": false,\n"
                             "        \"AutoTrackView\": false,\n"
                             "        \"Background\": \"Classic\",\n"
                             "        \"Bottom\": -1,\n"
                             "        \"FindMag\": 5,\n"
                             "        \"FindSel\": \"Mag30\",\n"
                             "        \"FindTime\": 0.0,\n"
                             "        \"Flags\": -1,\n"
                             "        \"Graticule\": true,\n"
                             "        \"Left\": -1,\n"
                             "        \"ListMag\": 0,\n"
                             "        \"ListSel\": \"User\",\n"
                             "        \"Right\": -1,\n"
                             "        \"Show\": -1,\n"
                             "        \"ShowTrackTimes\": true,\n"
                             "        \"Signature\": true,\n"
                             "        \"ThinTrace\": false,\n"
                             "        \"Top\": -1,\n"
                             "        \"Trace Sep\": 100,\n"
                             "        \"Track Scale\": 4,\n"
                             "        \"Wave Scale\": 4\n"
                             "    },\n"
                             "    \"WebImport\": {\n"
                             "        \"DiscogsKey\": \"\",\n"
                             "        \"DiscogsSecret\": \"\",\n"
                             "        \"DiscogsToken\": \"\",\n"
                             "        \"ImageDownload\": \"Primary\"\n"
                             "    }\n"
                             "}\n";

using test_support::ReadText;
using test_support::RecordingPrompter;
using test_support::Wide;
using test_support::WriteText;

// The whole root as a settings file would hold it.
std::string Dump(QuorvaneOptions &options) {
    // Force makes the processing groups write their nested groups even while their Save Settings
    // value is 0, so the text covers values that an ordinary save would leave out.
    OptionsStoreJson store;
    options.Save(store, true);
    return store.GetText();
}

// The same without the credentials, whose protected form differs each time it is written.
std::string DumpWithoutCredentials(QuorvaneOptions &options) {
    OptionsStoreJson store;
    options.Save(store, true);
    // Drops the group as a whole, ImageDownload included. Equal texts therefore say nothing about
    // the token, which needs a check of its own.
    store.GetDocument().erase("WebImport");
    return store.GetText();
}

// Settings files are long: a failure shows the first line that differs rather than both texts.
::testing::AssertionResult SameText(const std::string &actual, const std::string &expected) {
    std::istringstream a(actual);
    std::istringstream e(expected);
    std::string lineA;
    std::string lineE;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreE = static_cast<bool>(std::getline(e, lineE));
        // Reached when no line differed. getline hides whether the last line ended in a newline,
        // so two texts that differ just in that get here as equal lines, and the comparison of the
        // full texts tells them apart.
        if (!moreA && !moreE)
            return actual == expected
                       ? ::testing::AssertionSuccess()
                       : ::testing::AssertionFailure() << "the texts differ in their line ends";
        if (!moreA || !moreE || lineA != lineE)
            return ::testing::AssertionFailure() << "line " << line << ": \"" << (moreA ? lineA : "<end>")
                                                 << "\", expected \"" << (moreE ? lineE : "<end>") << "\"";
    }
}

// Shared ground for the tests on a root: several QuorvaneOptions can be built over the one store,
// and a value saved through the first is then visible to the next one that calls Load.
class QuorvaneOptionsTest : public ::testing::Test {
protected:
    std::filesystem::path Path(const char *name) const { return config.GetRoot() / name; }
    std::wstring WidePath(const char *name) const { return Wide(Path(name)); }

    // One value changed in every group (and nested group) that variant tells apart.
    void ChangeEveryGroup(QuorvaneOptions &options, int variant) {
        // Doubles as suffix and number: variant 1 yields "Curve 1", a record rate of 48001 and a
        // resample rate of 95999. The flags and Source follow its parity, so two variants that are
        // compared with each other should be one odd and one even if these are to differ as well.
        const std::wstring v = std::to_wstring(variant);
        options.Global.TempPath = L"/tmp/quorvane " + v;
        options.Global.EncoderPath = L"/opt/encoders " + v;
        options.Global.AutoSave = variant % 2 != 0;
        options.Track.FadeIn = L"0." + v;
        options.Recording.RecordRate = 48000 + variant;
        EqualizerProfile profile;
        options.Filters.SetProfile(L"Curve " + v, profile);
        // Lets unforced saves of Settings write its nested groups too. The switch of Batch is not
        // touched here, so a save meant to cover both groups in full needs force.
        options.Settings.SaveSettings = 1;
        options.Settings.Scan.Source = variant % 2 ? SourceType::Tape : SourceType::Vinyl;
        // Settings and Batch keep this threshold under separate keys, so they get different
        // numbers: variant 1 gives 11 here and 21 in Batch, and a mix-up of the keys would show.
        options.Settings.Scan.ZoDidok.Sensitivity = 10 + variant;
        options.Settings.Filter.GraphicFilter = L"Curve " + v;
        options.Settings.Output.NamingRule = L"%title " + v;
        options.Settings.Output.Rules.Add(L"%title " + v);
        options.Settings.Output.Resample.Rate = 96000 - variant;
        options.Settings.Output.Mp3Settings.Quality = variant;
        options.Settings.Output.External.Id = variant;
        // The global path and both external-encoder paths are written under the name Encoder Path.
        // Giving the three one value keeps the round trip exact even where a store does not keep
        // them apart.
        options.Settings.Output.External.EncoderPath = options.Global.EncoderPath;
        // Both groups read Source from one registry key, so two different values could not survive
        // a save and a load.
        options.Batch.Scan.Source = options.Settings.Scan.Source;
        options.Batch.Scan.ZoDidok.Sensitivity = 20 + variant;
        options.Batch.Output.Normalise = variant % 2 != 0;
        options.Batch.Output.OutputPath = L"/batch " + v;
        options.Batch.Output.External.EncoderPath = options.Global.EncoderPath;
        std::filesystem::path program = config.GetRoot() / ("encoder" + std::to_string(variant));
        WriteText(program, "#!/bin/sh\n");
        // Resets the list first, so a second call leaves the encoder of the latest variant alone
        // in it; the naming rules and recent parameters are added to without such a reset.
        options.Encoders.SetDefaults();
        options.Encoders.Add(Encoder(Wide(program), L"%IN %OUT " + v, L"e" + v));
        options.MruEncoderParameters.Add(L"-q " + v);
        options.View.WaveScale = variant;
        options.WebImport.DiscogsToken = L"token " + v;
    }

    ScopedConfigFolder config;
    std::shared_ptr<platform::Registry> registry =
        std::make_shared<platform::Registry>(config.GetFolder() / "registry.json");
    std::shared_ptr<OptionsStore> root = std::make_shared<OptionsStoreRegistry>(registry);
    // Not passed to the options: messages raised while the fixture lives turn up in its texts and
    // stay there until a test clears them.
    RecordingPrompter prompter;
};

// The settings-file dialogs start in the folder of the file loaded or saved last; a folder given as
// the path (as older stores may hold) is taken as it is; anything else gives the documents folder.
TEST_F(QuorvaneOptionsTest, TheDialogsStartInTheFolderOfTheLastSettingsFile) {
    QuorvaneOptions options(root);
    // Just the folder kept is created. The path under gone therefore has no folder to start in and
    // falls back, while a missing file inside kept still gives kept.
    std::filesystem::create_directories(Path("kept"));
    struct Case {
        std::wstring configPath, folder;
    } cases[] = {
        {L"", GetSystemFolder(2)},
        {WidePath("kept") + L"/saved.json", WidePath("kept")},
        {WidePath("kept") + L"/not-there-yet.json", WidePath("kept")},
        {WidePath("kept"), WidePath("kept")},
        {WidePath("gone") + L"/saved.json", GetSystemFolder(2)},
    };
    for (const Case &c : cases) {
        options.ConfigPath = c.configPath;
        EXPECT_EQ(options.GetConfigFolder(), c.folder) << test_support::Narrow(c.configPath);
    }
    // Saving records the path as well, so the next dialog would start beside the file just
    // written.
    ASSERT_TRUE(options.SaveSettingsFile(WidePath("kept") + L"/saved.json"));
    EXPECT_EQ(options.GetConfigPath(), WidePath("kept") + L"/saved.json");
    EXPECT_EQ(options.GetConfigFolder(), WidePath("kept"));
}

TEST_F(QuorvaneOptionsTest, TheDefaultsFileIsWrittenExactlyAndReadsBackUnchanged) {
    QuorvaneOptions options(root);
    EXPECT_EQ(options.GetConfigPath(), GetSystemFolder(2)) << "no file yet: the documents folder";
    ASSERT_TRUE(options.SaveSettingsFile(WidePath("defaults.json")));
    // Compared as text, not as parsed JSON, so the indentation, the order of members and the final
    // newline are part of the check. A new option or a changed default needs the same change in
    // kDefaultsFile, once under Batch and once under Settings if it belongs to a processing group.
    EXPECT_TRUE(SameText(ReadText(Path("defaults.json")), kDefaultsFile));
    EXPECT_EQ(options.GetConfigPath(), WidePath("defaults.json"));

    nlohmann::json document = nlohmann::json::parse(ReadText(Path("defaults.json")));
    std::vector<std::string> sections;
    // The default nlohmann::json object sorts its keys, so the section names come out
    // alphabetically whatever order the groups were saved in.
    for (auto &member : document.items())
        sections.push_back(member.key());
    EXPECT_EQ(sections,
              (std::vector<std::string>{"Batch", "Encoders", "Filters", "Global", "MruEncoderParameters",
                                        "Recording", "Settings", "Track", "View", "WebImport"}));

    // The same from a root that was never bound to a store.
    QuorvaneOptions unbound;
    EXPECT_TRUE(SameText(Dump(unbound), kDefaultsFile));

    // The loaded values also go into the store given as the second argument, which is why the
    // reread root below finds the same by a plain Load.
    ASSERT_TRUE(options.LoadSettingsFile(WidePath("defaults.json"), *root));
    EXPECT_TRUE(prompter.texts.empty());
    EXPECT_TRUE(SameText(Dump(options), kDefaultsFile));
    QuorvaneOptions reread(root);
    reread.Load();
    EXPECT_TRUE(SameText(Dump(reread), kDefaultsFile)) << "the registry holds the defaults too";
}

TEST_F(QuorvaneOptionsTest, LoadSettingsRestoresWhatSaveSettingsWrote) {
    {
        // The scope ends this root before the next one is built, so what is read afterwards has to
        // come from the registry.
        QuorvaneOptions first(root);
        ChangeEveryGroup(first, 1);
        first.Save(*root, true);
    }
    // As at start-up: everything from the registry.
    QuorvaneOptions options(root);
    options.Load();
    ASSERT_EQ(options.WebImport.DiscogsToken, L"token 1");
    // The reference is taken after a Load, not from the first root: by then values that the two
    // processing groups share under one key already agree, and a later reload yields the same
    // text.
    const std::string saved = DumpWithoutCredentials(options);
    ASSERT_TRUE(options.SaveSettingsFile(WidePath("saved.json")));

    // Variant 2 overwrites the registry as well as the options. Without this, a LoadSettingsFile
    // that did nothing would still pass the comparisons further down.
    ChangeEveryGroup(options, 2);
    options.Save(*root, true);
    options.Load();
    ASSERT_NE(DumpWithoutCredentials(options), saved);

    ASSERT_TRUE(options.LoadSettingsFile(WidePath("saved.json"), *root));
    EXPECT_TRUE(prompter.texts.empty());
    EXPECT_TRUE(SameText(DumpWithoutCredentials(options), saved));
    EXPECT_EQ(options.WebImport.DiscogsToken, L"token 1");
    EXPECT_EQ(options.GetConfigPath(), WidePath("saved.json"));
    // Loading replaces the collection: Curve 2, set in between, must be gone and not sit beside
    // Curve 1.
    ASSERT_EQ(options.Filters.GetCount(), 1);
    EXPECT_EQ(options.Filters.ElementAt(0).Name, L"Curve 1");

    // The document's reload after the command, and the next start, see the same.
    QuorvaneOptions next(root);
    next.Load();
    EXPECT_TRUE(SameText(DumpWithoutCredentials(next), saved));
    EXPECT_EQ(next.WebImport.DiscogsToken, L"token 1");
    // The raw keys are read past the options: 10 + 1 under Sensitivity for Settings and 20 + 1
    // under its Batch name. A global value such as Temp Path lies in the same Settings section.
    EXPECT_EQ(registry->GetInt(L"Settings", L"Sensitivity", 0), 11);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Batch Sensitivity", 0), 21);
    EXPECT_EQ(registry->GetString(L"Settings", L"Temp Path", L""), L"/tmp/quorvane 1");
}

TEST_F(QuorvaneOptionsTest, MissingSectionsAndMembersKeepTheirDefaults) {
    // Source and Sensitivity sit at different depths of the same branch, so defaults must be kept
    // at both levels for whatever stands beside them, such as Gapless or Mode.
    WriteText(Path("partial.json"),
              "{\n"
              "  \"Settings\": {\"Scan\": {\"Source\": \"Tape\", \"ZoDidok\": {\"Sensitivity\": 6}}},\n"
              "  \"View\": {\"Wave Scale\": 9},\n"
              "  \"Global\": {\"Temp Path\": \"/tmp/x\"}\n"
              "}\n");
    QuorvaneOptions options(root);
    ASSERT_TRUE(options.LoadSettingsFile(WidePath("partial.json"), *root));
    EXPECT_TRUE(prompter.texts.empty());

    // An unbound root supplies the defaults, and just the differences are set on it. Batch keeps
    // its threshold of 3 while Settings goes to 6, because that value has a key per group.
    QuorvaneOptions expected;
    expected.Settings.Scan.Source = SourceType::Tape;
    expected.Settings.Scan.ZoDidok.Sensitivity = 6;
    // The two processing groups share the source in the registry.
    expected.Batch.Scan.Source = SourceType::Tape;
    expected.View.WaveScale = 9;
    expected.Global.TempPath = L"/tmp/x";
    EXPECT_TRUE(SameText(Dump(options), Dump(expected)));
    QuorvaneOptions next(root);
    next.Load();
    EXPECT_TRUE(SameText(Dump(next), Dump(expected)));
}

TEST_F(QuorvaneOptionsTest, FilesThatCannotBeLoadedChangeNothingAndSaySo) {
    QuorvaneOptions options(root);
    ChangeEveryGroup(options, 3);
    options.Save(*root, true);
    options.Load();
    options.ConfigPath = L"/before.json";
    const std::string before = DumpWithoutCredentials(options);
    // The registry's file is compared as text, so a failed load that stored even one value would
    // be noticed without asking for keys by name.
    const std::string registryBefore = ReadText(registry->GetPath());

    // The Settings part is valid and the View part is not. An AmplifyPercent of 90 showing up
    // afterwards would mean that groups were applied one by one before the whole file had been
    // checked.
    WriteText(Path("wrong type.json"),
              "{\"Settings\": {\"AmplifyPercent\": 90}, \"View\": {\"Wave Scale\": \"big\"}}");
    WriteText(Path("not json.json"), "{\"View\": ");
    WriteText(Path("array.json"), "[1, 2]");
    WriteText(Path("section text.json"), "{\"Global\": \"text\"}");
    // Files that parse but hold no group would only reset everything to its default.
    WriteText(Path("null.json"), "null");
    WriteText(Path("empty.json"), "{}");
    // A null section does not count as a group and an unknown name does not count either, so this
    // is refused like an empty object.
    WriteText(Path("settings null.json"), "{\"Settings\": null, \"Other\": 1}");
    const struct {
        const char *file;
        const wchar_t *messageStart;
        const wchar_t *messagePart;
        // True for the missing .config row alone. A file name of the legacy kind becomes the
        // config path even if the file cannot be opened, while a missing JSON file leaves the old
        // path.
        bool configPathSet;
    } cases[] = {
        {"wrong type.json", L"Failed to load settings from ", L"type must be number, but is string", false},
        {"not json.json", L"Failed to load settings from ", L"parse error", false},
        {"array.json", L"Failed to load settings from ", L"array", false},
        {"section text.json", L"Failed to load settings from ", L"string", false},
        {"null.json", L"Failed to load settings from ", L"The file holds no settings.", false},
        {"empty.json", L"Failed to load settings from ", L"The file holds no settings.", false},
        {"settings null.json", L"Failed to load settings from ", L"The file holds no settings.", false},
        {"missing.json", L"can't open file ", L"", false},
        {"missing.config", L"can't open file ", L"", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        prompter.texts.clear();
        // Set again for each row, so one that replaces the path cannot affect the next.
        options.ConfigPath = L"/before.json";
        EXPECT_FALSE(options.LoadSettingsFile(WidePath(c.file), *root));
        ASSERT_EQ(prompter.texts.size(), 1u);
        const std::wstring &text = prompter.texts[0];
        // rfind with start position 0 can match nowhere but at the beginning, which makes it a
        // starts-with test.
        EXPECT_EQ(text.rfind(c.messageStart, 0), 0u) << codepage::ToUtf8(text);
        EXPECT_NE(text.find(WidePath(c.file)), std::wstring::npos) << "the message names the file";
        EXPECT_NE(text.find(c.messagePart), std::wstring::npos) << codepage::ToUtf8(text);
        EXPECT_TRUE(SameText(DumpWithoutCredentials(options), before));
        EXPECT_EQ(ReadText(registry->GetPath()), registryBefore);
        EXPECT_EQ(options.ConfigPath, c.configPathSet ? WidePath(c.file) : L"/before.json");
    }
}

TEST_F(QuorvaneOptionsTest, SaveSettingsThatCannotBeWrittenSaysSo) {
    QuorvaneOptions options(root);
    // The parent folder is not created on the way, so the save fails; the call returns false and
    // reports exactly once rather than throwing.
    EXPECT_FALSE(options.SaveSettingsFile(WidePath("no such folder/settings.json")));
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_EQ(
        prompter.texts[0].rfind(L"Failed to save settings to " + WidePath("no such folder/settings.json"), 0),
        0u);
}

TEST_F(QuorvaneOptionsTest, SetDefaultsLeavesViewRecentParametersAndConfigPath) {
    QuorvaneOptions options(root);
    ChangeEveryGroup(options, 5);
    options.ConfigPath = L"/settings.json";
    options.SetDefaults();
    EXPECT_EQ(options.View.WaveScale, 5);
    ASSERT_EQ(options.MruEncoderParameters.GetCount(), 1u);
    EXPECT_EQ(options.MruEncoderParameters.GetAt(0), L"-q 5");
    EXPECT_EQ(options.ConfigPath, L"/settings.json");
    // Resetting the two groups left out must complete the picture: after that the dump equals the
    // full defaults text, so a further group that SetDefaults had skipped would show up here.
    options.View.SetDefaults();
    options.MruEncoderParameters.SetDefaults();
    EXPECT_TRUE(SameText(Dump(options), kDefaultsFile));
}

TEST_F(QuorvaneOptionsTest, GroupsSitInTheirRegistrySections) {
    QuorvaneOptions options(root);
    EXPECT_EQ(options.Settings.GetLinkedOptions(), &options.Batch);
    EXPECT_EQ(options.Batch.GetLinkedOptions(), &options.Settings);
    // Both processing groups use the root's one filter collection instead of holding one each;
    // these checks take Settings at its own pointer and Batch at the one in its nested Filter.
    EXPECT_EQ(options.Settings.Filters, &options.Filters);
    EXPECT_EQ(options.Batch.Filter.GetSavedFilters(), &options.Filters);

    SettingsStores stores(root);
    EXPECT_EQ(stores.Root, root);
    // Settings and Batch use one section, told apart by the primary-keys flag: 1 goes with names
    // such as Sensitivity, 0 with Batch Sensitivity where a value has a key per group. The wide
    // literals decay to pointers inside std::tuple, so the three tuples have one type and can
    // stand in a braced list.
    for (const auto &[store, section, primaryKeys] :
         {std::tuple{stores.Settings, L"Settings", 1}, std::tuple{stores.Batch, L"Settings", 0},
          std::tuple{stores.Filters, L"Filters", 1}}) {
        auto *registryStore = dynamic_cast<OptionsStoreRegistry *>(store.get());
        ASSERT_NE(registryStore, nullptr);
        EXPECT_EQ(registryStore->GetSectionName(), section);
        EXPECT_EQ(store->GetUsePrimaryKeys(), primaryKeys);
    }
}

// A legacy settings file, byte by byte: a string array and a value array in the archive form.
class LegacyFileBuilder {
public:
    // Counts are 16-bit, low byte first; 25 becomes 19 00 in hex.
    void Count(uint16_t count) { Word(count); }
    // One length byte, then the characters as they are. The length must stay below 255, because
    // 0xFF in this place announces a wide text.
    void Narrow(const std::string &text) {
        bytes.push_back(static_cast<uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    // Marker byte 0xFF, marker word 0xFFFE, then the length in UTF-16 units and the units
    // themselves. The naming rule used below has 16 units: length byte 16, 32 bytes of text, 36
    // bytes in total.
    void WideText(const std::u16string &text) {
        bytes.push_back(0xFF);
        Word(0xFFFE);
        bytes.push_back(static_cast<uint8_t>(text.size()));
        for (char16_t unit : text)
            Word(static_cast<uint16_t>(unit));
    }
    // Four bytes, lowest first: 1422, which is 0x58E, is written as 8E 05 00 00.
    void Value(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
    void Word(uint16_t value) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    // Built from a range, so the zero bytes inside counts and values do not end the string early.
    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }

    // Public so that tests can cut the file short or hand the bytes to an Archive without a file
    // on disk.
    std::vector<uint8_t> bytes;
};

// 25 texts (one more than have names) and 90 values (one more than have names); the value at
// position 5 ("Convert Ratio") is marked as not stored.
LegacyFileBuilder MakeLegacyFile() {
    LegacyFileBuilder file;
    file.Count(25);
    // Plain texts carry their position, so a name tied to the wrong position shows in the value
    // read: position 23 holds "text 23". Position 24 has no name and must be ignored when the file
    // is applied.
    for (int i = 0; i < 25; ++i) {
        if (i == 7)
            file.WideText(u"%artist \u2013 %title"); // "NamingRule", as a Unicode build writes it
        else if (i == 22)
            file.Narrow("/tmp/caf\xe9"); // "Temp Path" in the ANSI code page
        else
            file.Narrow("text " + std::to_string(i));
    }
    file.Count(90);
    for (uint32_t i = 0; i < 90; ++i) {
        switch (i) {
        // A marker, not a number to store: the name at this position must end up absent from the
        // target store, which leaves the option at its default.
        case 5:
            file.Value(LegacySettingsFile::NotStored);
            break;
        case 28: // "Mode"
            file.Value(1422);
            break;
        case 30: // "Ogg Quality"
            file.Value(3);
            break;
        case 48: // "Sensitivity"
            file.Value(7);
            break;
        case 50: // "Source"
            file.Value(1096);
            break;
        case 76: // "Batch Sensitivity"
            file.Value(4);
            break;
        // The other positions get 1000 plus their position, so 1088 identifies position 88. The
        // cases above hold values that the tests look up in a particular option.
        default:
            file.Value(1000 + i);
        }
    }
    return file;
}

TEST_F(QuorvaneOptionsTest, ALegacyFileLoadsIntoTheSettingsSection) {
    // The name tables give the built file its meaning: with 24 and 89 names, the last text and the
    // last value have none. A name added to a table fails here first, before the checks that rely
    // on positions.
    ASSERT_EQ(LegacySettingsFile::GetStringNames().size(), 24u);
    ASSERT_EQ(LegacySettingsFile::GetValueNames().size(), 89u);
    WriteText(Path("old.config"), MakeLegacyFile().Text());

    QuorvaneOptions options(root);
    ASSERT_TRUE(options.LoadSettingsFile(WidePath("old.config"), *root));
    EXPECT_TRUE(prompter.texts.empty());
    EXPECT_EQ(options.GetConfigPath(), WidePath("old.config"));

    // The values took effect in the groups...
    EXPECT_EQ(options.Settings.Output.NamingRule, L"%artist \u2013 %title");
    // The single byte E9 must come out as U+00E9, so narrow texts are decoded from the code page
    // and not taken as UTF-8, in which this lone byte would be malformed.
    EXPECT_EQ(options.Global.TempPath, L"/tmp/caf\u00e9");
    // 1422 in the file reads as Differential, and 1096 below reads as Tape; the legacy form holds
    // numbers where the JSON form holds names.
    EXPECT_EQ(options.Settings.Scan.ZoDidok.DetectMode, ClickDetectMode::Differential);
    EXPECT_EQ(options.Settings.Output.OggQuality, 3);
    EXPECT_EQ(options.Settings.Scan.ZoDidok.Sensitivity, 7);
    EXPECT_EQ(options.Settings.Scan.Source, SourceType::Tape);
    EXPECT_EQ(options.Batch.Scan.Source, SourceType::Tape);
    EXPECT_EQ(options.Batch.Scan.ZoDidok.Sensitivity, 4);
    EXPECT_EQ(options.Batch.Output.OutputPath, L"text 0") << "\"Batch DefaultPath\"";
    EXPECT_EQ(options.Recording.RecordConvertRatio, 1.0f) << "the value marked as not stored is skipped";

    // ...and in the registry, every named pair under its name and nothing else.
    EXPECT_EQ(registry->GetKind(L"Settings", L"Convert Ratio"), platform::Registry::Kind::None);
    // Position 0 here and position 88 in the next check are the first and last named values; a
    // table shifted by one entry would show at either end.
    EXPECT_EQ(registry->GetInt(L"Settings", L"AGC", 0), 1000);
    EXPECT_EQ(registry->GetInt(L"Settings", L"ShowTrackTimes", 0), 1088);
    EXPECT_EQ(registry->GetString(L"Settings", L"VolControl", L""), L"text 23");
    // The expected names are the two tables joined, less the one marked as not stored: 24 + 89 - 1
    // makes 112. Comparing whole sets also catches an extra entry made for the unnamed text or
    // value.
    std::set<std::wstring> names(LegacySettingsFile::GetStringNames().begin(),
                                 LegacySettingsFile::GetStringNames().end());
    names.insert(LegacySettingsFile::GetValueNames().begin(), LegacySettingsFile::GetValueNames().end());
    names.erase(L"Convert Ratio");
    std::vector<std::wstring> stored = registry->GetValueNames(L"Settings");
    EXPECT_EQ(std::set<std::wstring>(stored.begin(), stored.end()), names);
    EXPECT_EQ(registry->GetSectionNames(), std::vector<std::wstring>{L"Settings"});
}

TEST_F(QuorvaneOptionsTest, TheExtensionDecidesTheFormat) {
    const std::string legacy = MakeLegacyFile().Text();
    const std::string json = "{\"View\": {\"Wave Scale\": 7}}";
    const struct {
        const char *file;
        const std::string *content;
        // The rows pin down a match that respects case and looks at the last extension. So
        // b.CONFIG with legacy content fails because it is read as JSON, c.Config with JSON loads,
        // and h.json.config is taken as legacy.
        bool loads;
    } cases[] = {
        {"a.config", &legacy, true},    {"b.CONFIG", &legacy, false},     {"c.Config", &json, true},
        {"noextension", &json, true},   {"e.config", &json, false},       {"f.json", &json, true},
        {"g.config.json", &json, true}, {"h.json.config", &legacy, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        prompter.texts.clear();
        WriteText(Path(c.file), *c.content);
        QuorvaneOptions options(root);
        EXPECT_EQ(options.LoadSettingsFile(WidePath(c.file), *root), c.loads);
        EXPECT_EQ(prompter.texts.size(), c.loads ? 0u : 1u);
    }
}

TEST_F(QuorvaneOptionsTest, DamagedLegacyFilesAreRefused) {
    const std::vector<uint8_t> whole = MakeLegacyFile().bytes;
    std::vector<std::pair<std::string, std::string>> files;
    // The cuts fall in different parts: before the count, inside it, inside the text at position 5
    // (2 + 5 * 7 = 37 bytes come before it), inside the last text, and one byte short of the end.
    // The 367 is made of 90 * 4 value bytes, 2 for their count and 5 of the 7 characters of "text
    // 24".
    for (size_t keep : {size_t(0), size_t(1), size_t(40), whole.size() - 367, whole.size() - 1})
        files.emplace_back("cut " + std::to_string(keep) + ".config",
                           std::string(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep)));
    // The first word, 0xFFFF, is followed by 0x7FFFFFFF, low byte first, and then by nothing. A
    // reader that made room for that many entries before looking at what is left might not end in
    // the expected ArchiveException.
    files.emplace_back("huge count.config", std::string("\xFF\xFF\xFF\xFF\xFF\x7F", 6));
    // Read as binary, the opening brace and quote give a count of 0x227B, or 8827 texts, and the V
    // gives a length of 86 in a file of 27 bytes, so the first text already runs past the end.
    files.emplace_back("json.config", "{\"View\": {\"Wave Scale\": 7}}");
    for (const auto &[name, content] : files) {
        SCOPED_TRACE(name);
        prompter.texts.clear();
        WriteText(Path(name.c_str()), content);

        // Read directly first: no texts may remain after a failure, even for the file cut one byte
        // before its end, where the texts themselves were complete.
        LegacySettingsFile file;
        EXPECT_THROW(file.Read(WidePath(name.c_str())), ArchiveException);
        EXPECT_TRUE(file.GetStrings().empty());

        QuorvaneOptions options(root);
        EXPECT_FALSE(options.LoadSettingsFile(WidePath(name.c_str()), *root));
        ASSERT_EQ(prompter.texts.size(), 1u);
        EXPECT_EQ(prompter.texts[0].rfind(L"Failed to load settings from " + WidePath(name.c_str()), 0), 0u);
        // This needs the reading to finish before values are passed on; storing them while reading
        // would leave the texts of the file cut one byte short in the registry.
        EXPECT_TRUE(registry->GetSectionNames().empty()) << "nothing was written";
        EXPECT_TRUE(options.ConfigPath.empty());
    }
}

TEST(LegacySettingsFileTest, ReadsEverythingAndAppliesOnlyTheNamedPositions) {
    LegacyFileBuilder builder = MakeLegacyFile();
    Archive archive(builder.bytes);
    LegacySettingsFile file;
    file.Read(archive);
    // Reading keeps the entries without a name too; dropping them is left to Apply, so a file with
    // more entries than names is accepted.
    ASSERT_EQ(file.GetStrings().size(), 25u);
    ASSERT_EQ(file.GetValues().size(), 90u);
    EXPECT_EQ(file.GetStrings()[24], L"text 24");
    EXPECT_EQ(file.GetValues()[89], 1089u);

    OptionsStoreJson store;
    file.Apply(store);
    nlohmann::json &document = store.GetDocument();
    // 24 named texts and 88 of the 89 named values: the 90th value has no name and position 5 is
    // marked as not stored. They lie side by side at the top of the document, not in nested
    // objects.
    EXPECT_EQ(document.size(), 24u + 88u);
    EXPECT_EQ(document["Batch DefaultPath"], "text 0");
    EXPECT_EQ(document["ShowTrackTimes"], 1088);
    EXPECT_FALSE(document.contains("Convert Ratio"));
}

} // namespace
