/*
 * Drives AudioEncoderExternal with installed encoders, small shell scripts and deliberately killed
 * processes, then checks the encoded file, the error text and what is left on disk. The fixture
 * shares one temporary folder, one tagged record and one generated signal; Encode pushes that
 * signal through Open, WriteInterleaved and Finish, in that order. Scripts are written into the
 * same folder as the output, so the listings that look for leftovers have to allow for them.
 * WatchedEncoder steps in just before the program runs, while the kill tests set up a folder for
 * OwnedFiles and call its RemoveOrphans to play the next start.
 */
#include "audio/codecs/AudioEncoderExternal.h"

#include "foundation/CodePage.h"
#include "foundation/PathHelpers.h"
#include "platform/OwnedFiles.h"
#include "settings/ExternalEncoders.h"

#include "tests/audio/AudioTestSupport.h"
#include "tests/audio/codecs/EncoderTestSupport.h"
#include "tests/support/ForeignDrives.h"
#include "tests/support/KilledChild.h"

#include <algorithm>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using test_support::RunTool;
using test_support::TempFolder;
namespace fs = std::filesystem;

constexpr int kRate = 44100;
// A tenth of a second at 44100 Hz. In 16-bit stereo that is 4410 * 2 * 2 = 17640 bytes of audio,
// well above the 1000 bytes that some scripts copy to leave a partial output.
constexpr int64_t kFrames = 4410;

class AudioEncoderExternalTest : public ::testing::Test {
protected:
    // The title and album carry quotes, a line break and two forms of shell command substitution.
    // If a shell ever expanded them, touch would create x or y inside dir, where Entries() shows
    // it. The body can use dir because the members are constructed before it runs.
    AudioEncoderExternalTest() {
        tags.track.title = L"Say \"hi\"; $(touch " + dir.Wide("x") + L")\nnext";
        tags.track.album = L"Album; `touch " + dir.Wide("y") + L"`";
        tags.record.AddTextItem(TagSchemeVorbisComment, "MOOD", L"calm");
        source = encodertest::MakeSignal(kFrames, 2, kRate, 16);
    }

    // The built-in entry for a program, as found on $PATH.
    Encoder FromTable(const std::wstring &program) {
        // Compares the whole file name, so asking for "flac" cannot pick up "metaflac".
        ExternalEncoders list;
        list.DetectEncodersOnPath();
        for (int i = 0; i < list.GetCount(); ++i)
            if (GetPathFileName(list.GetAt(i).FilePath) == program)
                return list.GetAt(i);
        // An encoder with an empty FilePath stands for "not found"; callers assert on FilePath
        // before they use the result.
        return Encoder();
    }

    // Writes an executable file into the test folder and returns its full path for use as the
    // encoder program. The mode is needed because the file is started as a program through its #!
    // line. Tests that call this again with the same name rely on the new body taking the place of
    // the old one.
    std::wstring Script(const std::string &name, const std::string &body) {
        fs::path path = dir.Path() / name;
        audiotest::WriteBytes(path, std::vector<uint8_t>(body.begin(), body.end()));
        ::chmod(path.c_str(), 0755);
        return path.wstring();
    }

    // Runs one whole save and returns 0 at the first step that fails, otherwise the result of
    // Finish. The encoder belongs to the caller, so its error text can still be read afterwards.
    int Encode(AudioEncoderExternal &encoder, const std::string &name) {
        if (!encoder.Open(dir.Wide(name), kFrames, kRate, 16, 1, 2, 0))
            return 0;
        // The 16 here must agree with the bit depth given to Open and to MakeSignal, and the 2
        // below with the channel count, or the byte buffer would not match the announced format.
        std::vector<uint8_t> bytes = encodertest::ToBytes(source, 16);
        if (!encoder.WriteInterleaved(bytes.data(), kFrames, 2))
            return 0;
        return encoder.Finish(nullptr);
    }

    // Lists only the top level of dir, with folders and links included. Directory iteration has no
    // fixed order, so the names are sorted to let tests compare them with a literal list; such
    // lists must be written in sorted order too.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The first line of the title as it should arrive: double quotes have become single ones and
    // the $(touch ...) text is untouched. The second line, "next", is left to the callers because
    // the tools print a line break differently.
    std::string ExpectedTitle() const { return "Say 'hi'; $(touch " + dir.Narrow("x") + ")"; }

    TempFolder dir;
    // Encoders are given pointers to this record and track, so they must not outlive the fixture;
    // the tests keep them as locals.
    encodertest::TaggedRecord tags;
    std::vector<int32_t> source;
};

TEST_F(AudioEncoderExternalTest, FlacFromTheTableGetsTheTextsLiterally) {
    QUORVANE_REQUIRE_TOOL("flac");
    QUORVANE_REQUIRE_TOOL("metaflac");
    Encoder flac = FromTable(L"flac");
    ASSERT_FALSE(flac.FilePath.empty());
    AudioEncoderExternal encoder(&tags.record, &tags.track, 5, flac);
    EXPECT_EQ(encoder.GetDefaultExtension(), L".flac");
    ASSERT_EQ(Encode(encoder, "song.flac"), 1) << encoder.GetErrorText();
    // An exact list catches three things at once: a leftover input file, a leftover working
    // folder, and an x or y made by an expanded tag text.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"song.flac"})) << "no temporary file, no x, no y";

    std::string tagText;
    ASSERT_EQ(RunTool({"metaflac", "--export-tags-to=-", dir.Narrow("song.flac")}, &tagText), 0);
    // Each expected text ends in a line break, so TRACKNUMBER=5 would not be satisfied by 50. MOOD
    // comes from the extra text item added in the fixture, not from a placeholder for a standard
    // field.
    for (std::string line :
         {"TITLE=" + ExpectedTitle() + "\nnext\n", "ALBUM=Album; `touch " + dir.Narrow("y") + "`\n",
          std::string("ARTIST=Singer\n"), std::string("GENRE=Jazz\n"), std::string("TRACKNUMBER=5\n"),
          std::string("MOOD=calm\n")})
        EXPECT_NE(tagText.find(line), std::string::npos) << line << " in\n" << tagText;

    // Lossless: what the program read was exactly our audio.
    ASSERT_EQ(RunTool({"flac", "--silent", "-d", "-o", dir.Narrow("back.wav"), dir.Narrow("song.flac")}), 0);
    encodertest::WaveData back = encodertest::ReadWave16(dir.Path() / "back.wav");
    // The sizes must be asserted first: std::equal gets no end for the second range and would read
    // past a shorter one.
    ASSERT_EQ(back.samples.size(), source.size());
    EXPECT_TRUE(std::equal(source.begin(), source.end(), back.samples.begin()));
}

TEST_F(AudioEncoderExternalTest, OggencFromTheTableGetsTheTextsLiterally) {
    QUORVANE_REQUIRE_TOOL("oggenc");
    QUORVANE_REQUIRE_TOOL("vorbiscomment");
    Encoder oggenc = FromTable(L"oggenc");
    ASSERT_FALSE(oggenc.FilePath.empty());
    AudioEncoderExternal encoder(&tags.record, &tags.track, 2, oggenc);
    ASSERT_EQ(Encode(encoder, "song.ogg"), 1) << encoder.GetErrorText();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"song.ogg"}));
    std::string comments;
    ASSERT_EQ(RunTool({"vorbiscomment", "-l", "-e", dir.Narrow("song.ogg")}, &comments), 0);
    // With -e vorbiscomment prints a line break inside a value as a backslash and an n, so the
    // title stays on one line here, unlike in the metaflac output.
    EXPECT_NE(comments.find("title=" + ExpectedTitle() + "\\nnext\n"), std::string::npos) << comments;
    EXPECT_NE(comments.find("artist=Singer\n"), std::string::npos) << comments;
    EXPECT_NE(comments.find("tracknumber=2\n"), std::string::npos) << comments;
}

// Each case fails in another way, and each must return 0, give its own message and leave neither
// partial output nor input behind.
TEST_F(AudioEncoderExternalTest, FailingProgramsLeaveNothingBehind) {
    struct Case {
        const char *name;
        std::wstring program;
        // Compared as a whole text. For the "script host" case it shows that the program was
        // refused before it ran: the script itself would have ended with status 0.
        std::wstring error;
    } cases[] = {
        {"exit code", Script("fails.sh", "#!/bin/sh\nprintf partial > \"$2\"\nexit 2\n"),
         L"External encoder returned error code 2."},
        {"signal", Script("killed.sh", "#!/bin/sh\nprintf partial > \"$2\"\nkill -KILL $$\n"),
         L"External encoder was ended by signal 9."},
        {"missing", dir.Wide("missing-encoder"), L"Failed to start " + dir.Wide("missing-encoder") + L"."},
        {"script host", Script("enc.vbs", "#!/bin/sh\nexit 0\n"),
         L"Failed to start " + dir.Wide("enc.vbs") + L"."},
    };
    for (const Case &c : cases) {
        // With "%IN %OUT" a script sees the input as $1 and the file to write as $2. The first two
        // scripts write to $2 before they fail, so there is partial output to clear away.
        AudioEncoderExternal encoder(&tags.record, &tags.track, 1, Encoder(c.program, L"%IN %OUT", L"out"));
        EXPECT_EQ(Encode(encoder, "track.out"), 0) << c.name;
        EXPECT_EQ(encoder.GetErrorText(), c.error) << c.name;
        // The scripts of all cases exist from the start, since the array is filled before the
        // loop; hence the check by ending instead of an exact list.
        for (const std::string &entry : Entries())
            EXPECT_TRUE(entry.ends_with(".sh") || entry.ends_with(".vbs"))
                << c.name << ": " << entry << " was left";
    }
}

// A program that ends with status 0 but wrote no file where %OUT asked (its command line has no %OUT,
// or it wrote nothing) has not encoded the track: that is an error, and nothing of its run is left,
// not even what it wrote beside its input.
TEST_F(AudioEncoderExternalTest, AProgramThatWritesNoFileFails) {
    // Shared by the two cases whose command line lacks %OUT, where the message also explains what
    // to change. The cases that do pass %OUT expect a message without that hint.
    const std::wstring noFile = L"External encoder %s wrote no file for " + dir.Wide("track01.flac") +
                                L". Its command line must name the file to write with %OUT.";
    struct Case {
        const char *name;
        std::wstring program;
        std::wstring commandLine;
        std::wstring error; // %s: the program
    } cases[] = {
        {"no %OUT, output beside the input", Script("beside.sh", "#!/bin/sh\ncp \"$1\" \"$1.out\"\n"), L"%IN",
         noFile},
        {"no %OUT, output in the working folder", Script("here.sh", "#!/bin/sh\ncp \"$1\" here.out\n"),
         L"%IN", noFile},
        {"writes nothing", Script("idle.sh", "#!/bin/sh\nexit 0\n"), L"%IN %OUT",
         L"External encoder %s wrote no file for " + dir.Wide("track01.flac") + L"."},
        {"empty output", Script("empty.sh", "#!/bin/sh\n: > \"$2\"\n"), L"%IN %OUT",
         L"External encoder %s wrote an empty file for " + dir.Wide("track01.flac") + L"."},
    };
    // The folder of the test process itself. A script that writes to a relative name such as
    // here.out would write there if it were started without a folder of its own.
    const fs::path workingFolder = fs::current_path();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AudioEncoderExternal encoder(&tags.record, &tags.track, 1,
                                     Encoder(c.program, c.commandLine, L"flac"));
        EXPECT_EQ(Encode(encoder, "track01.flac"), 0);
        std::wstring expected = c.error;
        // Puts the script's path in place of the two characters "%s". Every error text in the
        // table must contain them, because replace throws when given the position npos.
        expected.replace(expected.find(L"%s"), 2, c.program);
        EXPECT_EQ(encoder.GetErrorText(), expected);
        for (const std::string &entry : Entries())
            EXPECT_TRUE(entry.ends_with(".sh")) << entry << " was left";
        // Taking an error code keeps remove from throwing, and removing the file keeps one failed
        // case from making the next ones fail as well.
        std::error_code ec;
        EXPECT_FALSE(fs::exists(workingFolder / "here.out")) << "written in our working folder";
        fs::remove(workingFolder / "here.out", ec);
    }
}

TEST_F(AudioEncoderExternalTest, OutputIsRenamedIntoPlaceOnlyOnSuccess) {
    // An earlier file under the output's name, which a failed save must leave as it was.
    audiotest::WriteBytes(dir.Path() / "track.wav", {'o', 'l', 'd'});
    std::wstring copy = Script("copy.sh", "#!/bin/sh\ncp \"$1\" \"$2\"\n");
    // Writes a complete output and only then reports failure, so the old file can survive only if
    // the exit status is checked before the output is moved into place.
    std::wstring fail = Script("fail.sh", "#!/bin/sh\ncp \"$1\" \"$2\"\nexit 1\n");
    {
        AudioEncoderExternal encoder(&tags.record, &tags.track, 1, Encoder(fail, L"%IN %OUT", L"wav"));
        EXPECT_EQ(Encode(encoder, "track.wav"), 0);
    }
    EXPECT_EQ(audiotest::ReadBytes(dir.Path() / "track.wav"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    {
        AudioEncoderExternal encoder(&tags.record, &tags.track, 1, Encoder(copy, L"%IN %OUT", L"wav"));
        EXPECT_EQ(Encode(encoder, "track.wav"), 1) << encoder.GetErrorText();
    }
    // The script merely copies its input, so the file in place must be a readable wave file
    // holding exactly the source samples.
    encodertest::WaveData written = encodertest::ReadWave16(dir.Path() / "track.wav");
    ASSERT_EQ(written.samples.size(), source.size());
    EXPECT_TRUE(std::equal(source.begin(), source.end(), written.samples.begin()));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"copy.sh", "fail.sh", "track.wav"}));
}

// Notes where the program is asked to write, as the program finds it when it starts.
class WatchedEncoder : public AudioEncoderExternal {
public:
    using AudioEncoderExternal::AudioEncoderExternal;
    // Records the state of the output's folder, then hands the same arguments to the base class,
    // so the run itself is unchanged. The checks have to come first, because the folder is gone
    // once the save is over.
    int RunCommand(const std::wstring &inputPath, const std::wstring &outputPath,
                   Progress *progress) override {
        programOutput = ToFileSystemPath(outputPath);
        struct stat st {};
        // lstat does not follow links, so a link to a folder would fail the S_ISDIR test. The mode
        // must be exactly 0700, with no access for group or others.
        folderIsPrivate = ::lstat(programOutput.parent_path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                          (st.st_mode & 0777) == 0700 && st.st_uid == ::getuid();
        // symlink_status looks at the name itself, so even a dangling link there would count as
        // existing.
        outputExisted = fs::exists(fs::symlink_status(programOutput));
        return AudioEncoderExternal::RunCommand(inputPath, outputPath, progress);
    }
    fs::path programOutput;
    // Both flags start at the value that fails the test, so a RunCommand that was never reached
    // cannot pass for a good result.
    bool folderIsPrivate = false;
    bool outputExisted = true;
};

// The program writes into a fresh folder that only we can enter, so no name it opens can be one that
// someone else placed; a link at the output's own name is replaced, not followed; the folder goes.
TEST_F(AudioEncoderExternalTest, TheProgramWritesInAFolderOfItsOwn) {
    struct Case {
        const char *name;
        Encoder encoder;
    };
    std::vector<Case> cases = {
        {"script", Encoder(Script("copy.sh", "#!/bin/sh\ncp \"$1\" \"$2\"\n"), L"%IN %OUT", L"mp3")}};
    // lame is an extra case only where it is installed; the script case runs regardless.
    if (test_support::HaveTool("lame"))
        cases.push_back({"lame", FromTable(L"lame")});
    audiotest::WriteBytes(dir.Path() / "precious", {'k', 'e', 'e', 'p'});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.encoder.FilePath.empty());
        // Clears the output of the previous case, since create_symlink fails if the name is taken.
        // On the first pass there is nothing to remove, which is no error.
        fs::remove(dir.Path() / "song.mp3");
        fs::create_symlink(dir.Path() / "precious", dir.Path() / "song.mp3");
        WatchedEncoder encoder(&tags.record, &tags.track, 1, c.encoder);
        ASSERT_EQ(Encode(encoder, "song.mp3"), 1) << encoder.GetErrorText();
        EXPECT_TRUE(encoder.folderIsPrivate);
        EXPECT_FALSE(encoder.outputExisted);
        EXPECT_NE(encoder.programOutput.parent_path(), dir.Path());
        EXPECT_FALSE(fs::exists(encoder.programOutput.parent_path()));
        // Had the link been followed, these four bytes would have been overwritten with audio.
        EXPECT_EQ(audiotest::ReadBytes(dir.Path() / "precious"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
        EXPECT_FALSE(fs::is_symlink(dir.Path() / "song.mp3"));
        EXPECT_GT(fs::file_size(dir.Path() / "song.mp3"), 1000u);
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"copy.sh", "precious", "song.mp3"}));
}

// The counterpart of the enc.vbs case in FailingProgramsLeaveNothingBehind: the same ending in
// capitals must run and produce its output.
TEST_F(AudioEncoderExternalTest, ScriptHostRuleIsCaseSensitive) {
    // Only a name ending in exactly "vbs" is refused; this one is an ordinary program.
    std::wstring program = Script("ENC.VBS", "#!/bin/sh\ncp \"$1\" \"$2\"\n");
    AudioEncoderExternal encoder(&tags.record, &tags.track, 1, Encoder(program, L"%IN %OUT", L"wav"));
    EXPECT_EQ(Encode(encoder, "track.wav"), 1) << encoder.GetErrorText();
}

TEST_F(AudioEncoderExternalTest, AbandonedEncoderRemovesItsTemporaryFile) {
    std::wstring program = Script("never.sh", "#!/bin/sh\nexit 0\n");
    {
        AudioEncoderExternal encoder(&tags.record, &tags.track, 1, Encoder(program, L"%IN %OUT", L"wav"));
        // Open alone already creates the input file. Finish is not called, so this test covers an
        // encoder dropped between the two.
        ASSERT_TRUE(encoder.Open(dir.Wide("t.wav"), kFrames, kRate, 16, 1, 2, 0));
        const fs::path input = ToFileSystemPath(encoder.GetTemporaryPath());
        EXPECT_TRUE(fs::exists(input));
        EXPECT_EQ(input.filename(), "t.wav.tmp.wav");
        // The path has the form dir/folder/t.wav.tmp.wav, so going up twice must lead to dir.
        EXPECT_EQ(input.parent_path().parent_path(), dir.Path()) << "in a folder of ours beside the output";
        encoder.SetUserCancelled();
    }
    // Listed after the block closes, when the encoder's destructor has run.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"never.sh"}));
}

// An instance killed while it saves through the program leaves nothing beside the output after the next
// start: not its input, not the program's part-written output, not whatever else the program wrote in its
// folder (files, folders, links), and not the folder. What links there point at is not touched.
TEST_F(AudioEncoderExternalTest, AKilledSaveLeavesNothingAfterTheNextStart) {
    // Kept apart from dir so that the ownership records do not show up in Entries().
    TempFolder owners("owners");
    platform::OwnedFiles::SetFolder(owners.Path());
    audiotest::WriteBytes(dir.Path() / "precious", {'k', 'e', 'e', 'p'});
    fs::create_directory(dir.Path() / "shelf");
    audiotest::WriteBytes(dir.Path() / "shelf" / "record", {'k', 'e', 'e', 'p'});
    // One link to a file and one to a folder. Removal must delete the links themselves; following
    // the second would empty the real shelf, which the check of shelf/record would show.
    const std::string links =
        "ln -s " + dir.Narrow("precious") + " link\nln -s " + dir.Narrow("shelf") + " shelf\n";
    struct Case {
        const char *name;
        // The program, which ends its caller as a kill would; or, with a step, the encoder ends there.
        std::string program;
        const char *step;
    } cases[] = {
        {"as the program starts", "kill -KILL $PPID\n", nullptr},
        {"with its output half written", "head -c 1000 \"$1\" > \"$2\"\nkill -KILL $PPID\n", nullptr},
        {"with files of its own beside it",
         "head -c 1000 \"$1\" > \"$2\"\nprintf log > encoder.log\nprintf x > \"$1.peak\"\n" + links +
             "kill -KILL $PPID\n",
         nullptr},
        {"with folders of its own", "mkdir -p cache/deeper\nprintf x > cache/deeper/part\nkill -KILL $PPID\n",
         nullptr},
        {"while making its folder", "exit 0\n", "creating folder"},
        {"with its folder made", "exit 0\n", "folder made"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses the name enc.sh, so the expected listing is the same for all of them.
        const std::wstring program = Script("enc.sh", "#!/bin/sh\n" + c.program);
        // The callback ends by a kill while the test goes on, so its destructors do not run and
        // the leftovers stay for RemoveOrphans. In the scripts $PPID is the process that started
        // the program, meaning the one doing the save.
        ASSERT_TRUE(test_support::EndsKilled(c.step, 1, [&] {
            AudioEncoderExternal encoder(&tags.record, &tags.track, 1,
                                         Encoder(program, L"%IN %OUT", L"flac"));
            (void)Encode(encoder, "side.flac");
        }));
        platform::OwnedFiles::RemoveOrphans();
        EXPECT_EQ(Entries(), (std::vector<std::string>{"enc.sh", "precious", "shelf"}));
        EXPECT_EQ(audiotest::ReadBytes(dir.Path() / "precious"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
        EXPECT_TRUE(fs::exists(dir.Path() / "shelf" / "record"));
        // Clears whatever a failed case left, so that it is not counted against the next one.
        for (const std::string &entry : Entries())
            if (entry != "enc.sh" && entry != "precious" && entry != "shelf")
                fs::remove_all(dir.Path() / entry);
    }
    // The setting outlasts this test while the owners folder does not, so it must not go on naming
    // that folder.
    platform::OwnedFiles::SetFolder({});
}

// A program that leaves read-only folders in its folder, its own folder included (as a normal user,
// for whom modes count): the save works and the program's folder goes all the same; killed then, with
// its own folder shut, the save leaves nothing after the next start.
TEST_F(AudioEncoderExternalTest, ReadOnlyFoldersLeftByTheProgramGoAtTheSaveAndAtTheNextStart) {
    TempFolder owners("owners");
    ASSERT_TRUE(test_support::GiveToNormalUser(dir.Path()));
    ASSERT_TRUE(test_support::GiveToNormalUser(owners.Path()));
    // The files are written before the modes change: a normal user cannot add or remove entries in
    // ro at 555, nor even list inner at 0. Deleting the tree therefore needs the modes opened
    // first.
    const std::string readOnly = "mkdir -p ro/inner && printf x > ro/part && printf x > ro/inner/part && "
                                 "chmod 0 ro/inner && chmod 555 ro\n";
    // Gives 0 when the callback returned true and -1 when it was killed, as the two blocks below
    // expect. SetFolder is called inside the callback so that it applies where the save runs.
    const auto encode = [&](const std::wstring &program) {
        return test_support::RunAsNormalUser([&] {
            platform::OwnedFiles::SetFolder(owners.Path());
            AudioEncoderExternal encoder(&tags.record, &tags.track, 1,
                                         Encoder(program, L"%IN %OUT", L"flac"));
            return Encode(encoder, "side.flac") == 1;
        });
    };
    {
        SCOPED_TRACE("the save");
        // The copy to $2 comes first, because after the final chmod 555 the working folder takes
        // no new files.
        EXPECT_EQ(encode(Script("enc.sh", "#!/bin/sh\ncp \"$1\" \"$2\"\n" + readOnly + "chmod 555 .\n")), 0);
        EXPECT_EQ(Entries(), (std::vector<std::string>{"enc.sh", "side.flac"}));
        fs::remove(dir.Path() / "side.flac");
    }
    {
        SCOPED_TRACE("killed, and the next start");
        EXPECT_EQ(encode(Script("enc.sh", "#!/bin/sh\n" + readOnly + "chmod 0 .\nkill -KILL $PPID\n")), -1);
        // Guards the test itself: with only enc.sh present the kill would have left nothing, and
        // the clean listing after RemoveOrphans would prove nothing.
        EXPECT_NE(Entries().size(), 1u) << "nothing was left to remove";
        EXPECT_EQ(test_support::RunAsNormalUser([&] {
                      platform::OwnedFiles::SetFolder(owners.Path());
                      platform::OwnedFiles::RemoveOrphans();
                      return true;
                  }),
                  0);
        EXPECT_EQ(Entries(), (std::vector<std::string>{"enc.sh"}));
        // The ownership record must go along with the folder it names, or later starts would keep
        // looking for it.
        EXPECT_TRUE(fs::is_empty(owners.Path()));
    }
}

// A working folder that cannot be removed (the program mounted something in it, which is never
// entered) is told: the save does not say it worked.
TEST_F(AudioEncoderExternalTest, AWorkingFolderThatStaysIsTold) {
    // The output is copied before the mount, so the encoding succeeds and only the removal of the
    // folder can fail. If mounting is not allowed, the script leaves a mark one level up, in dir,
    // where the test can see it.
    const std::wstring program = Script("enc.sh", "#!/bin/sh\ncp \"$1\" \"$2\"\nmkdir held\n"
                                                  "mount -t tmpfs quorvane-test held || touch ../refused\n");
    AudioEncoderExternal encoder(&tags.record, &tags.track, 1, Encoder(program, L"%IN %OUT", L"flac"));
    // Kept for later instead of asserted here, since a failed assertion would leave the test
    // before the unmount below.
    const int result = Encode(encoder, "side.flac");
    fs::path held;
    // The working folder's name is not known here, so it is found by the "held" folder inside it.
    for (const std::string &entry : Entries())
        if (fs::exists(dir.Path() / entry / "held"))
            held = dir.Path() / entry / "held";
    // Must come before the skip and the assertions, which can end the test: while mounted, the
    // folder could not be deleted with dir.
    if (!held.empty())
        ::umount2(held.c_str(), MNT_DETACH);
    if (fs::exists(dir.Path() / "refused"))
        GTEST_SKIP() << "the program may not mount here";
    ASSERT_FALSE(held.empty()) << "the folder went";
    EXPECT_EQ(result, 0);
    EXPECT_NE(
        encoder.GetErrorText().find(L"Unable to remove the working folder " + held.parent_path().wstring()),
        std::wstring::npos)
        << codepage::ToUtf8(encoder.GetErrorText());
}

TEST_F(AudioEncoderExternalTest, TrackTextsAndTagsReachTheArguments) {
    AudioEncoderExternal encoder(&tags.record, &tags.track, 9,
                                 Encoder(L"enc", L"-a %A -T T=%T -n %N %IN -o %OUT", L"x"));
    // Builds the arguments without opening a file or starting a program, so "enc" need not exist.
    std::vector<std::wstring> args = encoder.BuildArguments(L"-in.wav", L"/out/x.x");
    // The program and nine template words make ten arguments, and the MOOD item adds its own "-T"
    // pair before the template's, giving twelve. The title stays one argument despite its spaces
    // and line break. The input "-in.wav" gains "./" so that it cannot be read as an option, while
    // the absolute output path stays as it is.
    std::vector<std::wstring> expected = {L"enc",
                                          L"-a",
                                          L"Singer",
                                          L"-T",
                                          L"MOOD=calm",
                                          L"-T",
                                          L"T=Say 'hi'; $(touch " + dir.Wide("x") + L")\nnext",
                                          L"-n",
                                          L"9",
                                          L"./-in.wav",
                                          L"-o",
                                          L"/out/x.x"};
    EXPECT_EQ(args, expected);
}

} // namespace
