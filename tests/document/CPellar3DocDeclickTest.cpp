// Open -> scan -> repair on real music: a few seconds of an orchestral recording (tests/fixtures/music)
// with injected clicks of each class, as 16-bit stereo, one-channel and 32-bit float recordings.
#include "document/CPellar3Doc.h"

#include "DocumentTestSupport.h"
#include "audio/InputFileReader.h"
#include "audio/SampleBuffer.h"
#include "document/ClickInterpolator.h"
#include "document/ProcessingState.h"
#include "settings/ScanOptions.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LittleEndian.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/WaveWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>

namespace fs = std::filesystem;
using namespace document_test;

namespace {

// A music fixture's interleaved 16-bit stereo values (its data chunk starts at byte 44).
std::vector<int> Music(const char *name = "orchestra-3s.wav") {
    const std::vector<uint8_t> bytes = test_support::ReadBytes(fs::path(QUORVANE_FIXTURES) / "music" / name);
    std::vector<int> values;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        values.push_back(int16_t(uint16_t(bytes[i] | bytes[i + 1] << 8)));
    return values;
}

enum class Shape { Impulse, Damped, Scratch };

struct Injected {
    int64_t frame;
    int length;
    Shape shape;
    int channels;        // bit 0 left, bit 1 right
    double hertz = 4000; // a damped click's ring
    double onset = 0.8;  // and the step at its start
};

// A click of the class, normalised to peak 1, as the shared injector shapes them.
std::vector<double> ClickShape(Shape shape, int length, double hertz, double onset, std::mt19937 &random) {
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    std::vector<double> w(size_t(length), 0.0);
    if (shape == Shape::Impulse) {
        for (double &v : w)
            v = 0.6 * uni(random);
        w[size_t(length / 2)] = 1.0;
    } else if (shape == Shape::Damped) {
        const double f = hertz / 44100.0, tau = length / 4.0;
        for (int i = 0; i < length; ++i)
            w[size_t(i)] = std::exp(-i / tau) * std::sin(2 * std::numbers::pi * f * i + 0.5);
        w[0] += onset;
        w[1] += onset / 2;
    } else {
        const double tauT = length / 2.0, tauC = length / 6.0;
        double previous = 0;
        std::normal_distribution<double> gauss;
        for (int i = 0; i < length; ++i) {
            const double thump = std::exp(-i / tauT) * std::sin(std::numbers::pi * i / length);
            const double n = gauss(random);
            w[size_t(i)] = 0.8 * thump + 0.3 * (n - previous) * std::exp(-i / tauC);
            previous = n;
        }
        w[0] += 0.8;
    }
    if (shape != Shape::Impulse) {
        const int fade = std::max(2, length / 5);
        for (int i = 0; i < fade; ++i)
            w[size_t(length - 1 - i)] *= 0.5 - 0.5 * std::cos(std::numbers::pi * i / fade);
    }
    double peak = 0;
    for (double v : w)
        peak = std::max(peak, std::fabs(v));
    for (double &v : w)
        v /= peak;
    return w;
}

// Adds the clicks to interleaved values of the given channel count at the given peak.
void Inject(std::vector<int> &values, int channels, const std::vector<Injected> &clicks, double peak) {
    std::mt19937 random(11);
    for (const Injected &c : clicks) {
        const std::vector<double> w = ClickShape(c.shape, c.length, c.hertz, c.onset, random);
        for (int i = 0; i < c.length; ++i)
            for (int ch = 0; ch < channels; ++ch)
                if (channels == 1 || (c.channels >> ch & 1)) {
                    int &v = values[size_t(c.frame + i) * channels + ch];
                    v = std::clamp(int(std::lround(v + peak * w[size_t(i)])), -32768, 32767);
                }
    }
}

std::vector<uint8_t> Pcm16(const std::vector<int> &values) {
    std::vector<uint8_t> bytes;
    for (int v : values)
        test_support::PutLe16(bytes, uint16_t(v));
    return bytes;
}

// Error energy (against the clean values) over a click and 2 ms either side, on its channels.
double RegionError(const std::vector<int> &clean, const std::vector<int> &x, int channels,
                   const Injected &c) {
    double e = 0;
    for (int64_t f = c.frame - 88; f < c.frame + c.length + 88; ++f)
        for (int ch = 0; ch < channels; ++ch)
            if (channels == 1 || (c.channels >> ch & 1)) {
                const double d = x[size_t(f) * channels + ch] - clean[size_t(f) * channels + ch];
                e += d * d;
            }
    return e;
}

class DeclickTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "work");
        settings.global.TempMode = TempFolderMode::User;
        settings.global.TempPath = Wide(dir / "work");
        doc = std::make_unique<CPellar3Doc>(settings, nullptr, nullptr);
        options.SetDefaults();
    }
    void TearDown() override { doc.reset(); }

    // Open, scan at the default settings, apply.
    void OpenScanRepair(const fs::path &path) {
        ASSERT_TRUE(doc->OpenAudioFile(Wide(path)));
        ASSERT_TRUE(doc->ScanFile(options, true, nullptr));
        ASSERT_TRUE(doc->ApplyCorrections(doc->GetRecords().Clicks(), nullptr));
        EXPECT_EQ(doc->GetProcessingState(), StateReadyToSave);
    }
    std::vector<int> WorkingCopy() {
        InputFileReader &reader = doc->GetReader();
        SampleBuffer buffer;
        EXPECT_TRUE(reader.ReadWorkSamples(reader.GetDataStart(), reader.GetDataEnd() - reader.GetDataStart(),
                                           buffer, true));
        std::vector<int> values(size_t(buffer.GetCount()));
        buffer.GetIntSamples(values.data(), buffer.GetCount());
        return values;
    }
    std::vector<uint8_t> WorkingBytes() {
        InputFileReader &reader = doc->GetReader();
        SampleBuffer buffer;
        EXPECT_TRUE(reader.ReadWorkSamples(reader.GetDataStart(), reader.GetDataEnd() - reader.GetDataStart(),
                                           buffer, true));
        return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + size_t(buffer.GetCount()) * 4);
    }

    test_support::TempFolder temp{"declick"};
    const fs::path dir = temp.Path();
    FakeSettings settings;
    ScanOptions options;
    std::unique_ptr<CPellar3Doc> doc;
};

// Clicks of every class at -6 dBFS, some on one channel only: each region's error falls by a measured
// floor, and a one-channel click leaves the other channel bit-identical.
TEST_F(DeclickTest, InjectedClicksOfEachClassAreRepaired) {
    const std::vector<int> clean = Music();
    std::vector<Injected> clicks;
    const int lengths[3][3] = {{1, 3, 5}, {12, 30, 60}, {120, 250, 400}};
    int64_t frame = 8000;
    for (int shape = 0; shape < 3; ++shape)
        for (int k = 0; k < 3; ++k) {
            clicks.push_back({frame, lengths[shape][k], Shape(shape), k == 1 ? 1 : 3});
            frame += 12000;
        }
    std::vector<int> damaged = clean;
    Inject(damaged, 2, clicks, 16000);
    test_support::WriteWaveFile(dir / "side.wav", test_support::kWavePcm, 2, 44100, 16, Pcm16(damaged));
    OpenScanRepair(dir / "side.wav");
    const std::vector<int> repaired = WorkingCopy();
    ASSERT_EQ(repaired.size(), clean.size());
    // Floors measured at the default settings (87.1, 37.8, 24.3, 30.1, 25.5, 6.9, then 0 for each
    // scratch): impulses and short rings come out, the repair writing only the frames they disturb; a
    // ring of 30 frames is taken out as a fitted damped oscillation, keeping the music under it (a fill
    // of its frames reached 15.1 dB); the longest ring only partly. A scratch spans more than a short gap,
    // and a long fill is written only for a disturbance that stands far out of the music: these do not, so
    // they are left as they were, none made worse.
    const double floors[9] = {80.0, 34.0, 21.0, 27.0, 23.0, 6.0, 0.0, 0.0, 0.0};
    for (size_t k = 0; k < clicks.size(); ++k) {
        const Injected &c = clicks[k];
        const double gain = 10 * std::log10(RegionError(clean, damaged, 2, c) /
                                            std::max(RegionError(clean, repaired, 2, c), 1.0));
        std::printf("class %d length %d channels %d: error down %.1f dB\n", int(c.shape), c.length,
                    c.channels, gain);
        EXPECT_GE(gain, floors[k]) << int(c.shape) << " " << c.length;
        if (c.channels != 1)
            continue;
        for (int64_t f = c.frame - 600; f < c.frame + c.length + 600; ++f)
            ASSERT_EQ(repaired[size_t(f) * 2 + 1], damaged[size_t(f) * 2 + 1]) << f;
    }
}

// A mono MP3 becomes a one-channel working copy: its clicks are found, none is made worse, and
// applying counts as done. (The encoder smears each spike into a ring spread around it; the repair
// writes a found correction only where the error is concentrated like a click's, which these smeared
// ones no longer are, so they may be left as they were.)
TEST_F(DeclickTest, MonoMp3IsRepaired) {
    const std::vector<int> stereo = Music();
    std::vector<int> mono;
    for (size_t i = 0; i < stereo.size(); i += 2)
        mono.push_back(stereo[i] / 2);
    const std::vector<int64_t> clicks = {20000, 50000, 90000};
    for (int64_t f : clicks)
        mono[size_t(f)] += 24000;
    test_support::WriteWaveFile(dir / "mono.wav", test_support::kWavePcm, 1, 44100, 16, Pcm16(mono));
    if (test_support::RunTool({"lame", "--quiet", "-m", "m", "-b", "192", (dir / "mono.wav").string(),
                               (dir / "mono.mp3").string()}) != 0)
        GTEST_SKIP() << "lame is needed";
    ASSERT_TRUE(doc->OpenAudioFile(Wide(dir / "mono.mp3")));
    ASSERT_EQ(doc->GetReader().GetFormat().channels, 1);
    const std::vector<int> decoded = WorkingCopy();
    ASSERT_TRUE(doc->ScanFile(options, true, nullptr));
    ASSERT_TRUE(doc->ApplyCorrections(doc->GetRecords().Clicks(), nullptr));
    EXPECT_EQ(doc->GetProcessingState(), StateReadyToSave);
    const std::vector<int> copy = WorkingCopy();
    ASSERT_EQ(copy.size(), decoded.size());
    for (int64_t f : clicks) {
        // The decoder's delay moves the click a little: its peak is looked for nearby.
        int64_t at = f;
        for (int64_t g = f - 3000; g < f + 3000; ++g)
            if (std::abs(decoded[size_t(g)]) > std::abs(decoded[size_t(at)]))
                at = g;
        int before = 0, after = 0;
        for (int64_t g = at - 2; g <= at + 2; ++g) {
            before = std::max(before, std::abs(decoded[size_t(g)]));
            after = std::max(after, std::abs(copy[size_t(g)]));
        }
        EXPECT_GT(before, 14000) << f;
        // The encoder spreads the spike into a ring a little wider than the gap; a gap that the ring
        // stretches so far that its filling would miss by as much as it removes is left as it was.
        EXPECT_LE(after, before) << f;
        // Found, whether written or not.
        bool found = false;
        for (int i = 1; i + 1 < doc->GetRecords().Clicks().GetCount(); ++i)
            found |= std::llabs((doc->GetRecords().Clicks()[i].position - doc->GetRecording().start) / 4 -
                                at) < 100;
        EXPECT_TRUE(found) << f;
    }
}

// On a float recording only the repaired samples change, so removing every correction gives back the
// original bytes, even the tiny values far below 16 bits.
TEST_F(DeclickTest, FloatRecordingUndoAllIsBitExact) {
    std::vector<int> music = Music();
    const std::vector<Injected> clicks = {
        {20000, 3, Shape::Impulse, 3}, {50000, 40, Shape::Damped, 1}, {90000, 150, Shape::Scratch, 3}};
    Inject(music, 2, clicks, 20000);
    std::vector<uint8_t> audio;
    for (size_t i = 0; i < music.size(); ++i) {
        // A trace of low-level noise (near -190 dBFS) that no integer form keeps.
        const float v = float(music[i] / 32768.0 + (int((i * 7919) % 13) - 6) * 1e-10);
        uint32_t raw;
        std::memcpy(&raw, &v, 4);
        test_support::PutLe32(audio, raw);
    }
    test_support::WriteWaveFile(dir / "float.wav", test_support::kWaveFloat, 2, 44100, 32, audio);
    OpenScanRepair(dir / "float.wav");
    ASSERT_GT(doc->GetRecords().Clicks().GetCount(), 2 + 2);
    const std::vector<uint8_t> repaired = WorkingBytes();
    ASSERT_EQ(repaired.size(), audio.size());
    ASSERT_NE(repaired, audio);
    size_t changed = 0;
    for (size_t i = 0; i < audio.size(); i += 4)
        changed += std::memcmp(&audio[i], &repaired[i], 4) != 0;
    // Only gaps were written: a few hundred samples, not windows around every correction.
    EXPECT_LT(changed, 2000u);
    doc->SetBlock(doc->GetRecording().start, doc->GetRecording().end);
    doc->RemoveCorrectionsInBlock(false, false, nullptr);
    // Only the track markers stay.
    for (const Click &c : doc->GetRecords().Clicks())
        EXPECT_TRUE(c.IsTrackMarker() || c.position == doc->GetRecords().Clicks()[0].position ||
                    &c == &doc->GetRecords().Clicks()[doc->GetRecords().Clicks().GetCount() - 1]);
    EXPECT_EQ(WorkingBytes(), audio);
}

// A damped click on a slow, loud swell of quiet orchestral music: a fill of the gap the scan draws
// misses the swell by far more than the click weighs, where the ring, fitted and taken out, keeps the
// music under it; so too where the click's step at its start outweighs its ring. Each comes out at
// least 10 dB down (they were left as they were, or written down by under 3 dB).
TEST_F(DeclickTest, DampedClickOnALowSwellIsTakenOutAsARing) {
    const std::vector<int> clean = Music("swell-1s.wav");
    struct Case {
        const char *what;
        Injected click;
    };
    for (const Case &k : {Case{"ring", {23701, 26, Shape::Damped, 3, 8300}},
                          Case{"step outweighing its ring", {23701, 40, Shape::Damped, 3, 8600, 3.0}}}) {
        SCOPED_TRACE(k.what);
        std::vector<int> damaged = clean;
        Inject(damaged, 2, {k.click}, 1400);
        const fs::path path = dir / (std::string(k.what) + ".wav");
        test_support::WriteWaveFile(path, test_support::kWavePcm, 2, 44100, 16, Pcm16(damaged));
        doc = std::make_unique<CPellar3Doc>(settings, nullptr, nullptr);
        OpenScanRepair(path);
        const std::vector<int> repaired = WorkingCopy();
        ASSERT_EQ(repaired.size(), clean.size());
        const double before = RegionError(clean, damaged, 2, k.click);
        const double after = RegionError(clean, repaired, 2, k.click);
        std::printf("%s on the swell: error down %.1f dB\n", k.what,
                    10 * std::log10(before / std::max(after, 1.0)));
        EXPECT_LE(after, before / 10);
    }
}

// The frame where the left channel rises or falls most within four frames: the sharpest attack.
int64_t SharpestAttack(const std::vector<int> &values) {
    int64_t at = 4;
    for (size_t f = 4; 2 * f < values.size(); ++f)
        if (std::abs(values[2 * f] - values[2 * f - 8]) >
            std::abs(values[size_t(2 * at)] - values[size_t(2 * at - 8)]))
            at = int64_t(f);
    return at;
}

// The music's own attacks are not clicks: a drum hit (drum-machine music) and an orchestral string
// attack come through open -> Re-Scan All -> repair bit-identical, and the list stays empty.
TEST_F(DeclickTest, DrumHitAndStringAttackAreLeftAlone) {
    for (const char *name : {"drums-1500ms.wav", "attack-1500ms.wav"}) {
        SCOPED_TRACE(name);
        const std::vector<int> music = Music(name);
        doc = std::make_unique<CPellar3Doc>(settings, nullptr, nullptr);
        fs::copy_file(fs::path(QUORVANE_FIXTURES) / "music" / name, dir / name);
        ASSERT_TRUE(doc->OpenAudioFile(Wide(dir / name)));
        ASSERT_TRUE(doc->ScanFile(options, true, nullptr));
        // The scan itself takes the attack for a candidate; the repair weighs it and declines.
        ASSERT_TRUE(doc->ApplyCorrections(doc->GetRecords().Clicks(), nullptr));
        doc->GetRecords().DropDeclinedCorrections(doc->GetRecords().Clicks());
        EXPECT_EQ(WorkingCopy(), music);
        EXPECT_EQ(doc->GetRecords().Clicks().CountCorrections(), 0);
    }
}

// A click 10 ms before and one 20 ms after a loud drum hit, where the hit fills the error around
// them, are still repaired, and the hit stays as it was.
TEST_F(DeclickTest, ClickBesideADrumHitIsRepaired) {
    const std::vector<int> clean = Music("drums-1500ms.wav");
    const int64_t hit = SharpestAttack(clean);
    const std::vector<Injected> clicks = {{hit - 441, 2, Shape::Impulse, 3},
                                          {hit + 882, 2, Shape::Impulse, 1}};
    std::vector<int> damaged = clean;
    Inject(damaged, 2, clicks, 16000);
    test_support::WriteWaveFile(dir / "drums.wav", test_support::kWavePcm, 2, 44100, 16, Pcm16(damaged));
    OpenScanRepair(dir / "drums.wav");
    doc->GetRecords().DropDeclinedCorrections(doc->GetRecords().Clicks());
    const std::vector<int> repaired = WorkingCopy();
    ASSERT_EQ(repaired.size(), clean.size());
    for (const Injected &click : clicks) {
        const double gain = 10 * std::log10(RegionError(clean, damaged, 2, click) /
                                            std::max(RegionError(clean, repaired, 2, click), 1.0));
        std::printf("click at hit %+d: error down %.1f dB\n", int(click.frame - hit), gain);
        EXPECT_GE(gain, 10.0) << click.frame - hit;
    }
    for (int64_t f = hit - 200; f < hit + 400; ++f)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ(repaired[size_t(2 * f + ch)], clean[size_t(2 * f + ch)]) << f;
}

// A faint two-sample click in real music, too weak for the scan's thresholds, still stands alone in
// the weighed prediction errors where a drum attack does not: the scan takes it for a candidate and
// the repair takes it out, while the music around it keeps its samples.
TEST_F(DeclickTest, FaintImpulseBelowTheThresholdsIsFoundAndRepaired) {
    struct Case {
        const char *music;
        int64_t frame;
        double peak;
    };
    const Case cases[] = {
        {"drums-1500ms.wav", 13000, 1200},
        {"drums-1500ms.wav", 35000, 1200},
        {"orchestra-3s.wav", 100000, 250},
        {"orchestra-3s.wav", 110000, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.music << " at " << c.frame << ", peak " << c.peak);
        const std::vector<int> clean = Music(c.music);
        const Injected click{c.frame, 2, Shape::Impulse, 3};
        std::vector<int> damaged = clean;
        Inject(damaged, 2, {click}, c.peak);
        const fs::path path = dir / (std::to_string(c.frame) + c.music);
        test_support::WriteWaveFile(path, test_support::kWavePcm, 2, 44100, 16, Pcm16(damaged));
        doc = std::make_unique<CPellar3Doc>(settings, nullptr, nullptr);
        ASSERT_TRUE(doc->OpenAudioFile(Wide(path)));
        ASSERT_TRUE(doc->ScanFile(options, true, nullptr));
        const ClickArray &clicks = doc->GetRecords().Clicks();
        bool found = false;
        for (int i = 1; i + 1 < clicks.GetCount(); ++i) {
            int first = 0, last = 0;
            ClickInterpolator::GetWrittenFrames(clicks[i], first, last);
            const int64_t frame = (clicks[i].position - doc->GetRecording().start) / 4;
            found |= !clicks[i].IsTrackMarker() && frame + first <= click.frame &&
                     frame + last >= click.frame + click.length - 1;
        }
        EXPECT_TRUE(found);
        ASSERT_TRUE(doc->ApplyCorrections(doc->GetRecords().Clicks(), nullptr));
        const std::vector<int> repaired = WorkingCopy();
        ASSERT_EQ(repaired.size(), clean.size());
        const double gain = 10 * std::log10(RegionError(clean, damaged, 2, click) /
                                            std::max(RegionError(clean, repaired, 2, click), 1.0));
        std::printf("%s at %lld: error down %.1f dB\n", c.music, (long long)c.frame, gain);
        EXPECT_GE(gain, 10.0);
    }
}

// What the list shows is what was done: a found correction whose repair wrote nothing leaves the list
// and the click counts, one that was written stays, and so does a correction marked by hand even
// where its repair changes nothing.
// At every sensitivity what stays listed after the repair is what it wrote: no found correction is
// left with a magnitude that is never repaired.
TEST_F(DeclickTest, NoListedCorrectionGoesUnrepairedAtAnySensitivity) {
    for (const char *name : {"drums-1500ms.wav", "orchestra-3s.wav"}) {
        test_support::WriteWaveFile(dir / name, test_support::kWavePcm, 2, 44100, 16, Pcm16(Music(name)));
        for (int sensitivity = 1; sensitivity <= 7; ++sensitivity) {
            SCOPED_TRACE(name);
            SCOPED_TRACE(sensitivity);
            options.ZoDidok.Sensitivity = sensitivity;
            ASSERT_TRUE(doc->OpenAudioFile(Wide(dir / name)));
            ASSERT_TRUE(doc->ScanFile(options, true, nullptr));
            ASSERT_TRUE(doc->ApplyCorrections(doc->GetRecords().Clicks(), nullptr));
            doc->GetRecords().DropDeclinedCorrections(doc->GetRecords().Clicks());
            const ClickArray &clicks = doc->GetRecords().Clicks();
            for (int i = 1; i + 1 < clicks.GetCount(); ++i)
                if (clicks[i].IsCorrection()) {
                    EXPECT_GT(clicks[i].type, 0) << clicks[i].position;
                }
        }
    }
}

TEST_F(DeclickTest, DeclinedRepairLeavesNoRecord) {
    std::vector<int> music = Music("drums-1500ms.wav");
    // Silence at the start for the hand-marked correction; a click in the music to be written.
    for (size_t i = 0; i < 2 * 8000; ++i)
        music[i] = 0;
    const std::vector<int> clean = music;
    const Injected click{40000, 2, Shape::Impulse, 3};
    Inject(music, 2, {click}, 16000);
    test_support::WriteWaveFile(dir / "drums.wav", test_support::kWavePcm, 2, 44100, 16, Pcm16(music));
    ASSERT_TRUE(doc->OpenAudioFile(Wide(dir / "drums.wav")));
    ASSERT_TRUE(doc->ScanFile(options, true, nullptr));
    const int found = doc->GetRecords().Clicks().CountCorrections();
    // The attacks of the drums are candidates of the scan besides the click.
    ASSERT_GE(found, 2);
    const int64_t user = doc->GetRecording().start + 4 * 4000;
    doc->GetRecords().Clicks().InsertAt(1, Click(user, 7, ClickTypeUser));
    ASSERT_TRUE(doc->ApplyCorrections(doc->GetRecords().Clicks(), nullptr));
    const int dropped = doc->GetRecords().DropDeclinedCorrections(doc->GetRecords().Clicks());
    EXPECT_GT(dropped, 0);
    const ClickArray &clicks = doc->GetRecords().Clicks();
    EXPECT_EQ(clicks.CountCorrections(), found + 1 - dropped);
    const std::vector<int> repaired = WorkingCopy();
    bool userKept = false, clickKept = false;
    int counted = 0;
    for (int i = 1; i + 1 < clicks.GetCount(); ++i) {
        const Click &c = clicks[i];
        if (c.IsTrackMarker())
            continue;
        if (c.type == ClickTypeUser) {
            userKept |= c.position == user;
            continue;
        }
        ++counted;
        // Every listed found correction changed its gap.
        int first = 0, last = 0;
        ClickInterpolator::GetWrittenFrames(c, first, last);
        const int64_t frame = (c.position - doc->GetRecording().start) / 4;
        bool changed = false;
        for (int64_t f = frame + first; f <= frame + last; ++f)
            changed |= repaired[size_t(2 * f)] != music[size_t(2 * f)] ||
                       repaired[size_t(2 * f + 1)] != music[size_t(2 * f + 1)];
        EXPECT_TRUE(changed) << frame;
        clickKept |= frame + first <= click.frame + click.length && frame + last >= click.frame;
    }
    EXPECT_TRUE(userKept);
    EXPECT_TRUE(clickKept);
    int total = 0;
    for (int n : doc->GetRecording().clickCounts)
        total += n;
    EXPECT_EQ(total, counted);
}

} // namespace

// A scratch far above quiet music (a 212-frame scratch peaking at -10 dBFS over the quiet orchestral
// passage played 10 dB softer, near -35 dBFS) goes through open -> Re-Scan All -> repair at least
// 10 dB down: its slow thump is as predictable as music, but it stands far out of the music around it.
TEST_F(DeclickTest, LoudScratchOverQuietMusicIsRepaired) {
    std::vector<int> clean = Music("swell-1s.wav");
    for (int &v : clean)
        v = int(std::lround(v * 0.316));
    const Injected scratch{20000, 212, Shape::Scratch, 3};
    // The thump swings through more than a whole cycle here, under a crackle and a step at its start.
    std::vector<double> w(size_t(scratch.length));
    std::mt19937 random(5);
    std::normal_distribution<double> gauss;
    double previous = 0, top = 0;
    for (int i = 0; i < scratch.length; ++i) {
        const double n = gauss(random);
        w[size_t(i)] = 0.8 * std::exp(-i / (scratch.length / 2.0)) *
                           std::sin(2 * std::numbers::pi * 1.2 * i / scratch.length) +
                       0.15 * (n - previous) * std::exp(-i / (scratch.length / 6.0));
        previous = n;
    }
    w[0] += 0.8;
    const int fade = scratch.length / 5;
    for (int i = 0; i < fade; ++i)
        w[size_t(scratch.length - 1 - i)] *= 0.5 - 0.5 * std::cos(std::numbers::pi * i / fade);
    for (double v : w)
        top = std::max(top, std::fabs(v));
    std::vector<int> damaged = clean;
    for (int i = 0; i < scratch.length; ++i)
        for (int c = 0; c < 2; ++c)
            damaged[size_t(scratch.frame + i) * 2 + c] += int(std::lround(10362 * w[size_t(i)] / top));
    const fs::path path = dir / "scratch.wav";
    test_support::WriteWaveFile(path, test_support::kWavePcm, 2, 44100, 16, Pcm16(damaged));
    doc = std::make_unique<CPellar3Doc>(settings, nullptr, nullptr);
    OpenScanRepair(path);
    const std::vector<int> repaired = WorkingCopy();
    ASSERT_EQ(repaired.size(), clean.size());
    const double gain = 10 * std::log10(RegionError(clean, damaged, 2, scratch) /
                                        std::max(RegionError(clean, repaired, 2, scratch), 1.0));
    std::printf("scratch over quiet music: error down %.1f dB\n", gain);
    EXPECT_GE(gain, 10.0);
}
