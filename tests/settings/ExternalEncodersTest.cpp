/*
 * Checks the list of external encoder programs and the choice of one entry from it, against a
 * registry file in a scratch folder. A built-in table supplies the command line and extension for
 * programs known by file name, and detection walks folders and adds the known ones it finds. The
 * list is stored as numbered Enc, Command and Ext values, in a registry section or as JSON, and
 * loading drops entries whose program is gone. A choice copies its entry out of the list and
 * stores it under keys of its own, with some keys differing between interactive and batch use.
 */
#include "settings/ExternalEncoders.h"
#include "settings/ExternalEncoder.h"

#include "foundation/Exceptions.h"
#include "settings/OptionsStoreJson.h"
#include "settings/OptionsStoreRegistry.h"
#include "platform/Registry.h"

#include "tests/platform/ScopedConfigFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class ExternalEncodersTest : public ::testing::Test {
protected:
    // An (empty) program file in a folder of the scratch area.
    std::wstring MakeProgram(const std::string &folder, const std::string &name) {
        fs::path dir = config.GetRoot() / folder;
        fs::create_directories(dir);
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // its path is handed out. No execute permission is set, as the tests only need a file that
        // can be read.
        std::ofstream(dir / name) << "#!/bin/sh\n";
        return (dir / name).wstring();
    }
    std::wstring Folder(const std::string &folder) const { return (config.GetRoot() / folder).wstring(); }
    std::shared_ptr<OptionsStore> Section() { return root->GetSection(L"Encoders"); }
    std::wstring Stored(const std::wstring &name) const {
        // The fallback text tells a value that is absent from one stored empty.
        return registry->GetString(L"Encoders", name, L"<none>");
    }

    // The order of these members matters: the registry's path comes from the scratch folder, and
    // the root store is built on the registry. They are torn down in reverse, so the folder
    // outlives both.
    ScopedConfigFolder config;
    std::shared_ptr<platform::Registry> registry =
        std::make_shared<platform::Registry>(config.GetFolder() / "registry.json");
    std::shared_ptr<OptionsStore> root = std::make_shared<OptionsStoreRegistry>(registry);
};

TEST_F(ExternalEncodersTest, BuiltInTableHasTheLinuxNamesInOrder) {
    const std::vector<Encoder> &table = ExternalEncoders::GetBuiltInEncoders();
    ASSERT_EQ(table.size(), 12u);
    const wchar_t *names[] = {L"lame",   L"fastencc", L"WM8EUTIL",   L"faac", L"flac",    L"wavpack",
                              L"oggenc", L"mpcenc",   L"NeroAacEnc", L"ssrc", L"ssrc_hp", L"wmcmd.vbs"};
    // The order counts as well as the content, since detection adds programs in table order and
    // other tests pick entries by index.
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].FilePath, names[i]);
        EXPECT_TRUE(Encoder::HasInputPlaceholder(table[i].CommandString)) << i;
    }
    EXPECT_EQ(table[4].CommandString,
              L"-f -o %OUT -T TITLE=%T -T ALBUM=%L -T ARTIST=%A -T GENRE=%G -T TRACKNUMBER=%N %IN");
    EXPECT_EQ(table[4].Extension, L"flac");
    EXPECT_EQ(table[3].CommandString,
              L"-b 160 --artist %A --title %T --album %L --genre %G --track %N  -o %OUT %IN");
    EXPECT_EQ(table[6].Extension, L"ogg");
}

TEST_F(ExternalEncodersTest, FindBuiltInEncoderGoesByFileNameIgnoringCase) {
    // Only the last part of the path is compared, without regard to case, and the result points
    // into the table itself. An extension is part of the name, so flac.bat matches nothing.
    EXPECT_EQ(ExternalEncoders::FindBuiltInEncoder(L"/opt/tools/FLAC"),
              &ExternalEncoders::GetBuiltInEncoders()[4]);
    EXPECT_EQ(ExternalEncoders::FindBuiltInEncoder(L"oggenc"), &ExternalEncoders::GetBuiltInEncoders()[6]);
    EXPECT_EQ(ExternalEncoders::FindBuiltInEncoder(L"/opt/tools/flac.bat"), nullptr);
    EXPECT_EQ(ExternalEncoders::FindBuiltInEncoder(L""), nullptr);
}

TEST_F(ExternalEncodersTest, UsableNeedsInputPlaceholderWithCaseAndAReadableProgram) {
    std::wstring program = MakeProgram("bin", "enc");
    EXPECT_TRUE(Encoder(program, L"-o %OUT %IN", L"x").IsUsable());
    // Placeholders are matched with case, so %in does not count as the input and the entry is
    // unusable although its program exists.
    EXPECT_FALSE(Encoder(program, L"-o %out %in", L"x").IsUsable());
    EXPECT_FALSE(Encoder(Folder("bin") + L"/missing", L"%IN", L"x").IsUsable());
    EXPECT_FALSE(Encoder(Folder("bin"), L"%IN", L"x").IsUsable()) << "a folder is no program";
}

TEST_F(ExternalEncodersTest, LoadDropsMissingProgramsAndSaveClosesUp) {
    std::wstring present = MakeProgram("bin", "flac");
    // This program is never created, so slot 0 must be dropped on loading and the entry of slot 1
    // move up to index 0.
    registry->WriteString(L"Encoders", L"Enc0", Folder("bin") + L"/gone");
    registry->WriteString(L"Encoders", L"Command0", L"a %IN");
    registry->WriteString(L"Encoders", L"Ext0", L"a");
    registry->WriteString(L"Encoders", L"Enc1", present);
    registry->WriteString(L"Encoders", L"Command1", L"-o %OUT %IN");
    registry->WriteString(L"Encoders", L"Ext1", L"flac");

    ExternalEncoders list(Section());
    list.Load();
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0), Encoder(present, L"-o %OUT %IN", L"flac"));

    list.Save(false);
    EXPECT_EQ(Stored(L"Enc0"), present);
    EXPECT_EQ(Stored(L"Command0"), L"-o %OUT %IN");
    EXPECT_EQ(Stored(L"Ext0"), L"flac");
    // Enc1 and its fellows were stored before, so Save must delete the slots past the end of the
    // list; left there, the entry would come back twice on the next load.
    for (const wchar_t *key : {L"Enc1", L"Command1", L"Ext1", L"Enc9", L"Ext9"})
        EXPECT_EQ(registry->GetKind(L"Encoders", key), platform::Registry::Kind::None) << key;
}

TEST_F(ExternalEncodersTest, OnlyTenAreSavedAndAJsonRoundTripKeepsThem) {
    std::wstring program = MakeProgram("bin", "enc");
    ExternalEncoders list;
    // The list itself takes eleven entries; the limit of ten applies on saving, which writes Enc0
    // to Enc9 and leaves the last entry out. The program has to exist, or loading would drop them
    // all.
    for (int i = 0; i < 11; ++i)
        list.Add(Encoder(program, L"%IN %OUT " + std::to_wstring(i), L"e" + std::to_wstring(i)));
    OptionsStoreJson json;
    // This form writes into the store it is given, so a list made without a section can be saved
    // too.
    list.Save(json, true);
    std::string text = json.GetText();
    EXPECT_NE(text.find("\"Enc9\""), std::string::npos);
    EXPECT_EQ(text.find("\"Enc10\""), std::string::npos);

    ExternalEncoders loaded;
    ASSERT_TRUE(loaded.LoadFromJsonText(text));
    ASSERT_EQ(loaded.GetCount(), 10);
    EXPECT_EQ(loaded.GetAt(9).CommandString, L"%IN %OUT 9");
    // Without its eleventh entry the list equals what was loaded, in content and in order.
    list.RemoveAt(10);
    EXPECT_EQ(loaded, list);
    // GetAt gives access to the entry in the list, so this changes the list itself and a differing
    // extension makes the two unequal.
    list.GetAt(0).Extension = L"other";
    EXPECT_NE(loaded, list);

    ExternalEncoders copy(list);
    EXPECT_EQ(copy, list);
}

TEST_F(ExternalEncodersTest, IndexesOutsideTheListThrow) {
    ExternalEncoders list;
    list.Add(Encoder(L"a", L"%IN", L"x"));
    EXPECT_THROW(list.GetAt(1), InvalidArgException);
    EXPECT_THROW(list.GetAt(-1), InvalidArgException);
    EXPECT_THROW(list.RemoveAt(1), InvalidArgException);
    // The failed calls before this left the entry in place, and index 0 is still valid.
    list.RemoveAt(0);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(ExternalEncodersTest, DetectEncodersAddsTableOrderOnceByFileName) {
    MakeProgram("tools", "flac");
    MakeProgram("tools", "lame");
    MakeProgram("tools", "unrelated");
    ExternalEncoders list;
    // The result follows the table, not the folder: lame is entry 0 and flac entry 4. The third
    // program is in no table entry and is passed over.
    list.DetectEncoders(Folder("tools"));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(0).FilePath, Folder("tools") + L"/lame");
    EXPECT_EQ(list.GetAt(0).CommandString, ExternalEncoders::GetBuiltInEncoders()[0].CommandString);
    EXPECT_EQ(list.GetAt(1).FilePath, Folder("tools") + L"/flac");
    EXPECT_EQ(list.GetAt(1).Extension, L"flac");

    // Found again elsewhere, or under another case: a program already listed is not added twice.
    MakeProgram("other", "LAME");
    list.DetectEncoders(Folder("other"));
    list.DetectEncoders(Folder("tools"));
    EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(ExternalEncodersTest, DetectEncodersOnPathWalksEachFolder) {
    MakeProgram("first", "oggenc");
    MakeProgram("second", "oggenc");
    MakeProgram("second", "wavpack");
    ExternalEncoders list;
    // Empty parts between the colons and a folder that does not exist are skipped without an
    // error. The second oggenc is left out because one of that file name is already listed.
    list.DetectEncodersOnPath(L"::" + Folder("first") + L":" + Folder("missing") + L":" + Folder("second") +
                              L":");
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(0).FilePath, Folder("first") + L"/oggenc") << "the first folder on the path wins";
    EXPECT_EQ(list.GetAt(1).FilePath, Folder("second") + L"/wavpack");
}

TEST_F(ExternalEncodersTest, SelectEncoderCopiesTheEntryOrNothing) {
    ExternalEncoders list;
    list.Add(Encoder(L"/bin/a", L"%IN a", L"aa"));
    list.Add(Encoder(L"/bin/b", L"%IN b", L"bb"));

    ExternalEncoder choice;
    EXPECT_EQ(choice.Id, -1);
    EXPECT_EQ(choice.Enabled, 0);
    EXPECT_TRUE(choice.SelectEncoder(list, 1));
    EXPECT_EQ(choice.Id, 1);
    EXPECT_EQ(choice.Encoder, list.GetAt(1));

    // An index of -1 means no choice: the call returns false and resets Id, but keeps the encoder
    // copied earlier. An index past the end throws instead.
    EXPECT_FALSE(choice.SelectEncoder(list, -1));
    EXPECT_EQ(choice.Id, -1);
    EXPECT_EQ(choice.Encoder, list.GetAt(1)) << "the encoder stays";
    EXPECT_THROW(choice.SelectEncoder(list, 2), InvalidArgException);
}

TEST_F(ExternalEncodersTest, ChoiceStoresUnderItsKeysAndBatchKeys) {
    ExternalEncoder choice(root->GetSection(L"Settings"));
    choice.SetDefaults();
    choice.Enabled = 1;
    choice.Id = 3;
    choice.EncoderPath = L"/opt/encoders";
    choice.Encoder = Encoder(L"/usr/bin/flac", L"-o %OUT %IN", L"flac");
    choice.Save(false);
    // The fallback -9 is a number the test never stores, so a missing value cannot pass for a
    // right one.
    EXPECT_EQ(registry->GetInt(L"Settings", L"External Encoder", -9), 1);
    EXPECT_EQ(registry->GetInt(L"Settings", L"External Index", -9), 3);
    EXPECT_EQ(registry->GetString(L"Settings", L"Encoder Path", L""), L"/opt/encoders");
    EXPECT_EQ(registry->GetString(L"Settings", L"Encoder", L""), L"/usr/bin/flac");
    EXPECT_EQ(registry->GetString(L"Settings", L"Parameters", L""), L"-o %OUT %IN");

    // A section named Batch still writes into Settings, where its switch and index have keys of
    // their own. The index key is spelled "Batch ExternalIndex", with one space fewer than the
    // interactive one.
    ExternalEncoder batch(root->GetSection(L"Batch"));
    batch.SetDefaults();
    batch.Enabled = 1;
    batch.Id = 4;
    batch.EncoderPath = L"/opt/batch";
    batch.Encoder = Encoder(L"/usr/bin/oggenc", L"%IN", L"ogg");
    // This save replaces the path, program and parameters stored by the interactive choice above,
    // while its index 3 survives.
    batch.Save(false);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Batch External Encoder", -9), 1);
    EXPECT_EQ(registry->GetInt(L"Settings", L"Batch ExternalIndex", -9), 4);
    EXPECT_EQ(registry->GetInt(L"Settings", L"External Index", -9), 3) << "the interactive value stays";

    ExternalEncoder loaded(root->GetSection(L"Settings"));
    loaded.SetDefaults();
    loaded.Load();
    EXPECT_EQ(loaded.Id, 3);
    // The texts have no batch key: both groups keep them in the same values.
    EXPECT_EQ(loaded.EncoderPath, L"/opt/batch");
    EXPECT_EQ(loaded.Encoder.FilePath, L"/usr/bin/oggenc");
    EXPECT_EQ(loaded.Encoder.CommandString, L"%IN");
    EXPECT_EQ(loaded.Encoder.Extension, L"") << "the extension is not stored";
}

TEST_F(ExternalEncodersTest, CopyAndEqualityLeaveEncoderPathOut) {
    ExternalEncoder a;
    a.Id = 2;
    a.Enabled = 1;
    a.EncoderPath = L"/somewhere";
    a.Encoder = Encoder(L"/x", L"%IN", L"y");
    ExternalEncoder b;
    b.CopyFrom(a);
    // CopyFrom leaves the target's own folder alone, here still empty, and equality ignores it
    // too; the copy constructor behaves the same way.
    EXPECT_EQ(b.EncoderPath, L"");
    EXPECT_EQ(b, a);
    b.EncoderPath = L"/elsewhere";
    EXPECT_EQ(b, a);
    b.Encoder.Extension = L"Y";
    EXPECT_NE(b, a) << "texts compare with case";
    ExternalEncoder c(a);
    EXPECT_EQ(c, a);
    EXPECT_EQ(c.EncoderPath, L"");
}

} // namespace
