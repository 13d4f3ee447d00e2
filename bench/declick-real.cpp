// Click detection and repair on real music, side by side with FFmpeg's adeclick. The music comes from
// freely licensed Debian music data packages (Ogg Vorbis), fetched with apt-get into a cache folder and
// decoded with ffmpeg at run time: nothing of it is kept in the repository. Three 75-second orchestral
// excerpts (quiet, in between, dense), a dense drum-machine excerpt, a recorded metal band excerpt and a
// 25-minute side made of four orchestral pieces are each run clean (what the repair does to music without
// clicks) and with seeded
// clicks at 30 and 300 a minute from the shared injector; the shared scorer rates our open -> Re-Scan
// All -> repair at the default scan settings and adeclick at each setting of a small grid. A curve of
// recall against damage over the sensitivity settings closes the run. Figures are printed, not asserted.
//
//   declick-real [--ours-only] [--no-side] [--no-curve] [--only LABEL] [--fates] [cache folder]
// --only runs one piece; --fates prints where each injected click went (found, declined, written).
// The scoring tools come from $QUORVANE_DECLICK_EVAL or the shared folder beside the repository.
#include "audio/InputFileReader.h"
#include "audio/SampleBuffer.h"
#include "bench/BenchDocument.h"
#include "bench/BenchWave.h"
#include "document/CPellar3Doc.h"
#include "document/ClickInterpolator.h"
#include "settings/ScanOptions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char *kOrchestra = "wesnoth-1.16-music";
constexpr const char *kDrums = "nexuiz-music";
constexpr const char *kBand = "fretsonfire-songs-muldjord";

struct Excerpt {
    const char *label;
    const char *package;
    std::vector<const char *> files;
    double start;
    double seconds;
    // The files are the parts of one piece (a band's backing and its guitar), mixed at half level
    // each, rather than pieces joined end to end.
    bool mix = false;
};
// Mean levels near -24, -20 and -12.5 dBFS: a sparse, a middle and a dense orchestral piece; a dense
// drum-machine piece near -10 dBFS (kicks, snares and hi-hats with sharp attacks); a recorded metal
// band near -15 dBFS (full drum kit, distorted guitars), mixed from the backing and guitar tracks of
// the song; and a side of four orchestral pieces none of the excerpts come from.
const std::vector<Excerpt> kExcerpts = {
    {"quiet", kOrchestra, {"wanderer.ogg"}, 0, 75},
    {"middle", kOrchestra, {"silvan_sanctuary.ogg"}, 60, 75},
    {"dense", kOrchestra, {"frantic.ogg"}, 20, 75},
    {"drums", kDrums, {"ninesix.ogg"}, 30, 75},
    {"band", kBand, {"internal_degeneration/song.ogg", "internal_degeneration/guitar.ogg"}, 20, 75, true},
    {"side",
     kOrchestra,
     {"knalgan_theme.ogg", "battle.ogg", "vengeful.ogg", "casualties_of_war.ogg"},
     0,
     1500},
};

std::string Quote(const fs::path &p) {
    std::string s = "'";
    for (char c : p.string())
        s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return s + "'";
}

bool Run(const std::string &command) {
    return std::system(command.c_str()) == 0;
}

std::string Capture(const std::string &command) {
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> chunk;
        size_t n;
        while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
            out.append(chunk.data(), n);
        pclose(pipe);
    }
    return out;
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

fs::path FindEvalTools() {
    if (const char *env = std::getenv("QUORVANE_DECLICK_EVAL"))
        return env;
    const fs::path source = QUORVANE_SOURCE_DIR;
    for (const fs::path &p :
         {source / ".." / "shared" / "declick-eval", source / ".." / ".." / "shared" / "declick-eval"})
        if (fs::exists(p / "metrics.cpp"))
            return p;
    return {};
}

// A package's files, fetched and unpacked once into the cache (the orchestral package's own folder is
// the cache itself, as before); archives of game data (.pk3, zip) are unpacked too.
fs::path FetchMusic(const fs::path &cache, const std::string &package) {
    const fs::path folder = package == kOrchestra ? cache : cache / package;
    const fs::path unpacked = folder / "package";
    if (!fs::exists(unpacked / "done")) {
        fs::create_directories(unpacked);
        const auto deb = [&]() {
            for (const auto &e : fs::directory_iterator(folder))
                if (e.path().extension() == ".deb" &&
                    e.path().filename().string().rfind(package + "_", 0) == 0)
                    return e.path();
            return fs::path();
        };
        if (deb().empty() &&
            !Run("cd " + Quote(folder) + " && apt-get download -q " + package + " >/dev/null 2>&1"))
            return {};
        if (deb().empty() || !Run("dpkg-deb -x " + Quote(deb()) + " " + Quote(unpacked)))
            return {};
        for (const auto &e : fs::recursive_directory_iterator(unpacked))
            if (e.path().extension() == ".pk3" &&
                !Run("python3 -m zipfile -e " + Quote(e.path()) + " " + Quote(unpacked / "pk3")))
                return {};
        std::ofstream(unpacked / "done") << "ok\n";
    }
    return unpacked;
}

// A file by its name, or by its folder and name ("piece/song.ogg") where several share the name.
fs::path FindFile(const fs::path &root, const std::string &name) {
    const fs::path wanted(name);
    for (const auto &e : fs::recursive_directory_iterator(root))
        if (e.path().filename() == wanted.filename() &&
            (!wanted.has_parent_path() || e.path().parent_path().filename() == wanted.parent_path()))
            return e.path();
    return {};
}

// The excerpt as 44.1 kHz 16-bit stereo; several files are joined end to end.
bool Decode(const fs::path &music, const Excerpt &e, const fs::path &clean) {
    std::string inputs;
    for (const char *file : e.files) {
        const fs::path ogg = FindFile(music, file);
        if (ogg.empty())
            return false;
        inputs += " -i " + Quote(ogg);
    }
    char cut[128];
    std::snprintf(cut, sizeof cut, " -ss %g -t %g ", e.start, e.seconds);
    std::string filter;
    if (e.mix) {
        inputs.clear();
        for (const char *file : e.files)
            inputs += std::string(cut) + "-i " + Quote(FindFile(music, file));
        filter = "amix=inputs=" + std::to_string(e.files.size()) + ":normalize=0:weights=";
        for (size_t i = 0; i < e.files.size(); ++i)
            filter += (i ? " " : "") + std::string("0.5");
        return Run("ffmpeg -v error -y" + inputs + " -filter_complex " + Quote(filter) +
                   " -ac 2 -ar 44100 -c:a pcm_s16le " + Quote(clean));
    }
    if (e.files.size() > 1) {
        for (size_t i = 0; i < e.files.size(); ++i)
            filter += "[" + std::to_string(i) + ":a]aresample=44100,aformat=channel_layouts=stereo[a" +
                      std::to_string(i) + "];";
        for (size_t i = 0; i < e.files.size(); ++i)
            filter += "[a" + std::to_string(i) + "]";
        filter += "concat=n=" + std::to_string(e.files.size()) + ":v=0:a=1";
        return Run("ffmpeg -v error -y" + inputs + " -filter_complex " + Quote(filter) + cut +
                   "-ac 2 -ar 44100 -c:a pcm_s16le " + Quote(clean));
    }
    return Run("ffmpeg -v error -y" + std::string(cut) + inputs + " -ac 2 -ar 44100 -c:a pcm_s16le " +
               Quote(clean));
}

// The working copy after the repair, as a 16-bit stereo WAVE, written a piece at a time.
bool WriteWorkingCopy(CPellar3Doc &doc, const fs::path &path) {
    InputFileReader &reader = doc.GetReader();
    SampleBuffer buffer;
    const int64_t start = reader.GetDataStart(), end = reader.GetDataEnd();
    std::ofstream out(path, std::ios::binary);
    const std::string header = bench::WaveHeader16Stereo(44100, (end - start) / 4);
    out.write(header.data(), std::streamsize(header.size()));
    std::vector<int16_t> values;
    constexpr int64_t piece = int64_t(4) << 20;
    for (int64_t at = start; at < end; at += piece) {
        if (!reader.ReadWorkSamples(at, std::min(piece, end - at), buffer, true))
            return false;
        values.resize(size_t(buffer.GetCount()));
        buffer.GetSamples16(values.data(), 0, buffer.GetCount());
        out.write(reinterpret_cast<const char *>(values.data()), std::streamsize(values.size() * 2));
    }
    return bool(out);
}

// A 16-bit stereo WAVE from the scorer's tools or ours, read a piece at a time.
struct WaveReader {
    std::ifstream in;
    explicit WaveReader(const fs::path &path) : in(path, std::ios::binary) {
        char id[4];
        uint32_t size = 0;
        in.seekg(12);
        while (in.read(id, 4) && in.read(reinterpret_cast<char *>(&size), 4)) {
            if (std::memcmp(id, "data", 4) == 0)
                return;
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    size_t Read(std::vector<int16_t> &values) {
        in.read(reinterpret_cast<char *>(values.data()), std::streamsize(values.size() * 2));
        return size_t(in.gcount() / 2);
    }
};

// SNR of b against a and the largest change of a sample.
void Compare(const fs::path &a, const fs::path &b, double &snr, int &largest) {
    WaveReader ra(a), rb(b);
    std::vector<int16_t> va(1 << 20), vb(1 << 20);
    double signal = 0, noise = 0;
    largest = 0;
    for (;;) {
        const size_t n = std::min(ra.Read(va), rb.Read(vb));
        if (n == 0)
            break;
        for (size_t i = 0; i < n; ++i) {
            const int d = int(vb[i]) - int(va[i]);
            signal += double(va[i]) * va[i];
            noise += double(d) * d;
            largest = std::max(largest, std::abs(d));
        }
    }
    snr = noise > 0 ? 10 * std::log10(signal / noise) : 999;
}

nlohmann::json Measure(const fs::path &tools, const fs::path &clean, const fs::path &damaged,
                       const fs::path &repaired, const fs::path &truth) {
    const std::string out =
        Capture(Quote(tools / "metrics") + " --clean " + Quote(clean) + " --damaged " + Quote(damaged) +
                " --repaired " + Quote(repaired) + " --truth " + Quote(truth));
    try {
        return nlohmann::json::parse(out);
    } catch (const std::exception &) {
        std::printf("  scorer output not understood: %s\n", out.c_str());
    }
    return {};
}

double Get(const nlohmann::json &j, const char *key) {
    if (!j.contains(key) || !j[key].is_number())
        return -1;
    return j[key].get<double>();
}

// The SNR of the undamaged samples: the scorer gives none (null) when not one of them changed.
double Collateral(const nlohmann::json &j) {
    const char *key = "snr_repaired_undamaged";
    return j.contains(key) && j[key].is_null() && j.contains("snr_repaired_all") ? 999.0 : Get(j, key);
}

// One run of ours, in a process of its own so that its peak memory is its own.
struct OurRun {
    double seconds = -1;
    double cpu = -1;
    // The CPU time of the open and the scan alone; the rest is the repair.
    double scanCpu = -1;
    int found = 0;
    long peakKb = 0;
};

// Open, Re-Scan All at the given sensitivity, apply every correction and drop the ones whose repair
// wrote nothing, as Re-Scan All does; the repaired copy is written out for the scorer (not timed).
int RunOne(const fs::path &damaged, const fs::path &repaired, const fs::path &work, int sensitivity) {
    bench::BenchSettings settings;
    settings.global.TempMode = TempFolderMode::User;
    settings.global.TempPath = work.wstring();
    ScanOptions options;
    options.SetDefaults();
    if (sensitivity > 0)
        options.ZoDidok.Sensitivity = sensitivity;
    CPellar3Doc doc(settings);
    const double t0 = Now(), c0 = bench::CpuSeconds();
    if (!doc.OpenAudioFile(damaged.wstring()) || !doc.ScanFile(options, true, nullptr))
        return 1;
    const double scanCpu = bench::CpuSeconds() - c0;
    // The candidates the scan found, with the evidence the repair weighs, for a closer look.
    if (const char *dump = std::getenv("DECLICK_DUMP")) {
        const double pause = Now();
        std::ofstream out(fs::path(dump) / (repaired.stem().string() + ".gaps"));
        const ClickArray &clicks = doc.GetRecords().Clicks();
        InputFileReader &reader = doc.GetReader();
        SampleBuffer buffer;
        std::vector<int> values;
        for (int i = 1; i + 1 < clicks.GetCount(); ++i) {
            if (clicks[i].IsTrackMarker())
                continue;
            int first = 0, last = 0;
            ClickInterpolator::GetWrittenFrames(clicks[i], first, last);
            const int64_t frame = (clicks[i].position - doc.GetRecording().start) / 4;
            const int64_t from = std::max<int64_t>(frame + first - 2400, 0);
            const int64_t to =
                std::min<int64_t>(frame + last + 2400, (reader.GetDataEnd() - reader.GetDataStart()) / 4);
            out << frame + first << ' ' << frame + last << ' ' << clicks[i].GetChannelFlags() << ' '
                << clicks[i].type;
            if (to > from &&
                reader.ReadWorkSamples(reader.GetDataStart() + 4 * from, 4 * (to - from), buffer, true)) {
                values.resize(size_t(buffer.GetCount()));
                buffer.GetIntSamples(values.data(), buffer.GetCount());
                const ClickInterpolator::Evidence e = ClickInterpolator::MeasureEvidence(
                    values.data(), 2, int(to - from), int(frame + first - from), int(frame + last - from),
                    clicks[i].GetChannelFlags(), 44100);
                out << ' ' << e.peak << ' ' << e.concentration << ' ' << e.balance << ' ' << e.onset << ' '
                    << e.measured << ' ' << e.level << ' ' << e.tail;
            }
            out << '\n';
        }
        (void)pause;
    }
    if (!doc.ApplyCorrections(doc.GetRecords().Clicks(), nullptr))
        return 1;
    doc.GetRecords().DropDeclinedCorrections(doc.GetRecords().Clicks());
    const double seconds = Now() - t0, cpu = bench::CpuSeconds() - c0;
    int found = 0;
    for (int i = 1; i + 1 < doc.GetRecords().Clicks().GetCount(); ++i)
        found += doc.GetRecords().Clicks()[i].IsTrackMarker() ? 0 : 1;
    const long peak = bench::StatusKb("VmHWM");
    if (!WriteWorkingCopy(doc, repaired))
        return 1;
    std::printf("%.6f %.6f %d %ld %.6f\n", seconds, cpu, found, peak, scanCpu);
    return 0;
}

OurRun RunOurs(const fs::path &self, const fs::path &damaged, const fs::path &repaired, const fs::path &work,
               int sensitivity = 0) {
    OurRun run;
    const std::string out = Capture(Quote(self) + " --one " + Quote(damaged) + " " + Quote(repaired) + " " +
                                    Quote(work) + " " + std::to_string(sensitivity));
    if (std::sscanf(out.c_str(), "%lf %lf %d %ld %lf", &run.seconds, &run.cpu, &run.found, &run.peakKb,
                    &run.scanCpu) != 5)
        run.seconds = -1;
    return run;
}

// The repair alone, given every click's true span on its own channels: what interpolation from the
// neighbours reaches whatever the detector finds. Clicks are filled in order, each from the working
// copy as the ones before it left it.
bool RepairTrueSpans(const fs::path &damaged, const fs::path &truth, const fs::path &repaired) {
    std::ifstream in(damaged, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t data = bytes.find("data");
    if (data == std::string::npos || data + 8 > bytes.size())
        return false;
    const size_t count = (bytes.size() - data - 8) / 2;
    std::vector<int16_t> values(count);
    std::memcpy(values.data(), bytes.data() + data + 8, count * 2);
    const int64_t frames = int64_t(count / 2);
    bench::BenchSettings settings;
    CPellar3Doc doc(settings);
    ClickInterpolator engine(doc.GetReader());
    engine.Setup(44100);
    std::ifstream csv(truth);
    std::string line;
    std::getline(csv, line);
    std::vector<double> x;
    while (std::getline(csv, line)) {
        std::stringstream fields(line);
        std::string id, start, length, channels;
        std::getline(fields, id, ',');
        std::getline(fields, start, ',');
        std::getline(fields, length, ',');
        std::getline(fields, channels, ',');
        const int64_t first = std::stoll(start), last = first + std::stoll(length) - 1;
        int order = 0, context = 0;
        ClickInterpolator::ModelSize(int(last - first + 1), order, context);
        const int64_t from = first - context - order, to = last + context + order;
        if (from < 0 || to >= frames)
            continue;
        for (int c = 0; c < 2; ++c) {
            if (channels.find(c == 0 ? 'L' : 'R') == std::string::npos)
                continue;
            x.resize(size_t(to - from + 1));
            for (int64_t f = from; f <= to; ++f)
                x[size_t(f - from)] = values[size_t(2 * f + c)];
            if (!engine.InterpolateGap(x, int(first - from), int(last - from), order, context))
                continue;
            for (int64_t f = first; f <= last; ++f)
                values[size_t(2 * f + c)] =
                    int16_t(std::lround(std::clamp(x[size_t(f - from)], -32768.0, 32767.0)));
        }
    }
    std::ofstream out(repaired, std::ios::binary);
    const std::string header = bench::WaveHeader16Stereo(44100, frames);
    out.write(header.data(), std::streamsize(header.size()));
    out.write(reinterpret_cast<const char *>(values.data()), std::streamsize(values.size() * 2));
    return bool(out);
}

// A whole 16-bit stereo WAVE's values.
std::vector<int16_t> ReadValues(const fs::path &path) {
    WaveReader reader(path);
    std::vector<int16_t> all, piece(1 << 20);
    for (size_t n; (n = reader.Read(piece)) > 0;)
        all.insert(all.end(), piece.begin(), piece.begin() + std::ptrdiff_t(n));
    return all;
}

// The injected clicks of a truth file: first and last frame, channels ("L", "R", "LR"), class and peak.
struct TruthClick {
    int64_t first, last;
    std::string channels, cls;
    double peakDb;
};
std::vector<TruthClick> ReadTruth(const fs::path &truth) {
    std::vector<TruthClick> clicks;
    std::ifstream csv(truth);
    std::string line;
    std::getline(csv, line);
    while (std::getline(csv, line)) {
        std::stringstream fields(line);
        std::string id, start, length, channels, cls, peak;
        for (std::string *s : {&id, &start, &length, &channels, &cls, &peak})
            std::getline(fields, *s, ',');
        const int64_t first = std::stoll(start);
        clicks.push_back({first, first + std::stoll(length) - 1, channels, cls, std::stod(peak)});
    }
    return clicks;
}

// Of the clicks the repair touched (changed a sample of within 2 ms), how many keep a damaged sample
// just outside what it wrote: the written run of a channel starts a frame or two late or stops a frame
// or two short of the click, and the fill goes on from a damaged value. A sample counts as damaged
// where it is off by more than a tenth of the click's largest damage on that channel (and 2 LSB).
struct EdgeCount {
    int touched = 0;
    int edge = 0;
};
EdgeCount CountEdges(const fs::path &clean, const fs::path &damaged, const fs::path &repaired,
                     const fs::path &truth) {
    const std::vector<int16_t> c = ReadValues(clean), d = ReadValues(damaged), r = ReadValues(repaired);
    const int64_t frames = int64_t(std::min({c.size(), d.size(), r.size()}) / 2);
    EdgeCount count;
    constexpr int64_t pad = 88;
    for (const TruthClick &click : ReadTruth(truth)) {
        const int64_t first = click.first, last = click.last;
        const std::string &channels = click.channels;
        if (first - pad < 0 || last + pad >= frames)
            continue;
        bool touched = false, edge = false;
        for (int ch = 0; ch < 2; ++ch) {
            if (channels.find(ch == 0 ? 'L' : 'R') == std::string::npos)
                continue;
            const auto at = [&](const std::vector<int16_t> &v, int64_t f) {
                return int(v[size_t(2 * f + ch)]);
            };
            int64_t w0 = -1, w1 = -1;
            for (int64_t f = first - pad; f <= last + pad; ++f)
                if (at(d, f) != at(r, f)) {
                    w0 = w0 < 0 ? f : w0;
                    w1 = f;
                }
            if (w0 < 0)
                continue;
            touched = true;
            int largest = 0;
            for (int64_t f = first; f <= last; ++f)
                largest = std::max(largest, std::abs(at(d, f) - at(c, f)));
            const int floor = std::max(2, largest / 10);
            for (const int64_t f : {w0 - 2, w0 - 1, w1 + 1, w1 + 2})
                if (f >= first && f <= last && std::abs(at(r, f) - at(c, f)) > floor)
                    edge = true;
        }
        count.touched += touched;
        count.edge += edge;
    }
    return count;
}

// Where each injected click went: found by the scan or not, declined by the repair's evidence test or
// written, and how much of its error the repair removed; by class and loudness, with the clicks whose
// error grew the most and what the corrections on no click cost. Needs the candidates the run dumped.
void PrintClickFates(const fs::path &clean, const fs::path &damaged, const fs::path &repaired,
                     const fs::path &truth, const fs::path &gapsFile) {
    const std::vector<int16_t> c = ReadValues(clean), d = ReadValues(damaged), r = ReadValues(repaired);
    const int64_t frames = int64_t(std::min({c.size(), d.size(), r.size()}) / 2);
    struct Gap {
        int64_t first, last;
        int flags, type;
        double peak = 0, concentration = 0, balance = 0, onset = 0, level = 0;
        int measured = 0;
        double tail = 0;
        bool used = false;
    };
    std::vector<Gap> gaps;
    {
        std::ifstream in(gapsFile);
        std::string line;
        while (std::getline(in, line)) {
            std::stringstream f(line);
            Gap g{};
            f >> g.first >> g.last >> g.flags >> g.type >> g.peak >> g.concentration >> g.balance >>
                g.onset >> g.measured >> g.level >> g.tail;
            gaps.push_back(g);
        }
    }
    const auto wrote = [&](const Gap &g) {
        for (int64_t f = std::max<int64_t>(g.first, 0); f <= std::min(g.last, frames - 1); ++f)
            if (d[size_t(2 * f)] != r[size_t(2 * f)] || d[size_t(2 * f + 1)] != r[size_t(2 * f + 1)])
                return true;
        return false;
    };
    const auto why = [](const Gap &g) {
        std::string w;
        if (!g.measured)
            return std::string("unmeasured");
        if (g.peak < 32)
            w += "peak ";
        if (g.concentration < 0.95)
            w += "conc ";
        if (g.level < 32)
            w += "level ";
        if (g.last - g.first + 1 > 24 &&
            (g.peak < 128 || g.onset / std::max(g.peak, 1e-6) > 1.25 || g.tail > 8))
            w += "long ";
        return w.empty() ? std::string("fill") : w;
    };
    struct Sum {
        int n = 0, ok = 0, worse = 0, missed = 0, declined = 0, unwritten = 0;
        double ed = 0, er = 0;
    };
    std::map<std::string, Sum> sums;
    std::map<std::string, int> reasons;
    struct Worst {
        double grow;
        std::string text;
    };
    std::vector<Worst> worst;
    // The tail over the peak of the written clicks, by how their repair went.
    std::vector<double> tailsGood, tailsPoor, tailsWorse;
    constexpr int64_t pad = 88;
    for (const TruthClick &click : ReadTruth(truth)) {
        const int64_t first = click.first, last = click.last;
        const std::string &channels = click.channels, &cls = click.cls;
        const double peakDb = click.peakDb;
        double ed = 0, er = 0;
        for (int ch = 0; ch < 2; ++ch) {
            if (channels.find(ch == 0 ? 'L' : 'R') == std::string::npos)
                continue;
            for (int64_t f = std::max<int64_t>(first - pad, 0); f <= std::min(last + pad, frames - 1); ++f) {
                const double x = c[size_t(2 * f + ch)];
                ed += (d[size_t(2 * f + ch)] - x) * (d[size_t(2 * f + ch)] - x);
                er += (r[size_t(2 * f + ch)] - x) * (r[size_t(2 * f + ch)] - x);
            }
        }
        if (ed <= 0)
            continue;
        const bool ok = 10 * std::log10(ed / std::max(er, 1e-9)) >= 10, worse = er > ed;
        std::string fate = "missed";
        const Gap *hit = nullptr;
        for (Gap &g : gaps)
            if (g.last >= first && g.first <= last) {
                g.used = true;
                if (!hit || wrote(g))
                    hit = &g;
            }
        if (hit)
            fate = wrote(*hit) ? "written" : "declined: " + why(*hit);
        const std::string level = peakDb >= -19 ? "loud" : peakDb >= -32 ? "mid" : "soft";
        for (const std::string &key : {cls + " " + level, std::string("all")}) {
            Sum &s = sums[key];
            ++s.n;
            s.ok += ok;
            s.worse += worse;
            s.missed += !hit;
            s.declined += hit && fate != "written";
            s.unwritten += !ok && fate == "written";
            s.ed += ed;
            s.er += er;
        }
        if (!ok)
            ++reasons[cls + " " + fate];
        if (hit && fate == "written")
            (worse ? tailsWorse
             : ok  ? tailsGood
                   : tailsPoor)
                .push_back(hit->tail + (hit->last - hit->first >= 24 ? 1000 : 0));
        if (er > ed || er > 1e6) {
            char text[320];
            std::snprintf(text, sizeof text,
                          "%s %s at %lld +%lld %s peak %.1f dBFS: error %.1f -> %.1f dB, %s (gap %lld..%lld "
                          "peak %.0f conc %.2f onset %.0f level %.0f tail %.0f)",
                          cls.c_str(), channels.c_str(), (long long)first, (long long)(last - first + 1),
                          level.c_str(), peakDb, 10 * std::log10(ed), 10 * std::log10(std::max(er, 1.0)),
                          fate.c_str(), hit ? (long long)hit->first : -1LL, hit ? (long long)hit->last : -1LL,
                          hit ? hit->peak : 0.0, hit ? hit->concentration : 0.0, hit ? hit->onset : 0.0,
                          hit ? hit->level : 0.0, hit ? hit->tail : 0.0);
            worst.push_back({er - ed, text});
        }
    }
    // Corrections on no click: how many were written and the error they added.
    int falseWritten = 0;
    double falseError = 0;
    for (const Gap &g : gaps)
        if (!g.used && wrote(g)) {
            ++falseWritten;
            for (int64_t f = std::max<int64_t>(g.first, 0); f <= std::min(g.last, frames - 1); ++f)
                for (int ch = 0; ch < 2; ++ch)
                    falseError += (r[size_t(2 * f + ch)] - d[size_t(2 * f + ch)]) *
                                  (r[size_t(2 * f + ch)] - d[size_t(2 * f + ch)]);
        }
    std::printf("      class/level    clicks recalled worse missed declined written<10dB  error dB "
                "damaged -> repaired\n");
    for (const auto &[key, s] : sums)
        std::printf("      %-14s %6d %8d %5d %6d %8d %12d  %7.1f -> %7.1f\n", key.c_str(), s.n, s.ok, s.worse,
                    s.missed, s.declined, s.unwritten, 10 * std::log10(std::max(s.ed, 1.0)),
                    10 * std::log10(std::max(s.er, 1.0)));
    std::printf("      not recalled:");
    for (const auto &[key, n] : reasons)
        std::printf(" [%s] %d", key.c_str(), n);
    std::printf("\n      corrections on no click written: %d, error added %.1f dB\n", falseWritten,
                10 * std::log10(std::max(falseError, 1.0)));
    for (auto [name, tails] : {std::pair{"recalled", &tailsGood}, std::pair{"under 10 dB", &tailsPoor},
                               std::pair{"made worse", &tailsWorse}}) {
        std::sort(tails->begin(), tails->end());
        std::printf("      tail of written clicks %s:", name);
        for (double t : *tails)
            std::printf(" %.0f", t);
        std::printf("\n");
    }
    std::sort(worst.begin(), worst.end(), [](const Worst &a, const Worst &b) { return a.grow > b.grow; });
    for (size_t i = 0; i < std::min<size_t>(worst.size(), 8); ++i)
        std::printf("      %s\n", worst[i].text.c_str());
}

struct Setting {
    int arorder;
    double threshold;
    std::string Filter() const {
        char b[128];
        std::snprintf(b, sizeof b, "adeclick=w=55:o=75:a=%d:t=%g:b=2:m=s", arorder, threshold);
        return b;
    }
    std::string Name() const {
        return "adeclick a=" + std::to_string(arorder) + " t=" + std::to_string(int(threshold));
    }
};

const char *kFields[] = {"recall_all",
                         "recall_impulse",
                         "recall_medium",
                         "recall_long",
                         "recall_loud",
                         "recall_mid",
                         "recall_soft",
                         "worse_pct",
                         "changed_undamaged_pct",
                         "snr_damaged_all",
                         "snr_repaired_all",
                         "snr_repaired_regions",
                         "snr_repaired_undamaged"};

// A scorer figure; the collateral SNR counts as 999 where no undamaged sample changed.
double Field(const nlohmann::json &m, const char *f) {
    return std::string(f) == "snr_repaired_undamaged" ? Collateral(m) : Get(m, f);
}

void PrintRow(const std::string &who, const nlohmann::json &m, double speed, int found = -1) {
    std::printf("    %-20s", who.c_str());
    for (const char *f : kFields)
        std::printf(" %6.2f", Field(m, f));
    if (speed > 0)
        std::printf(" %6.0fx", speed);
    if (found >= 0)
        std::printf(" %6d", found);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 6 && std::string(argv[1]) == "--one")
        return RunOne(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    // Line by line, so that a long run can be followed in a log.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path self = fs::canonical("/proc/self/exe");
    const char *home = std::getenv("HOME");
    fs::path cache = fs::path(home ? home : "/tmp") / ".cache" / "quorvane" / "declick-real";
    bool oursOnly = false, side = true, curve = true, fates = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--ours-only")
            oursOnly = true;
        else if (a == "--no-side")
            side = false;
        else if (a == "--no-curve")
            curve = false;
        else if (a == "--fates")
            fates = true;
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            cache = argv[i];
    }
    fs::create_directories(cache);
    const fs::path evalSource = FindEvalTools();
    if (evalSource.empty()) {
        std::printf("declick-eval tools not found (set QUORVANE_DECLICK_EVAL)\n");
        return 1;
    }
    const fs::path tools = cache / "tools";
    fs::create_directories(tools);
    for (const char *tool : {"inject", "metrics"})
        if (!Run("g++ -O2 -std=c++17 -o " + Quote(tools / tool) + " " +
                 Quote(evalSource / (std::string(tool) + ".cpp"))))
            return 1;
    std::map<std::string, fs::path> music;
    for (const char *package : {kOrchestra, kDrums, kBand}) {
        fs::create_directories(package == kOrchestra ? cache : cache / package);
        music[package] = FetchMusic(cache, package);
        if (music[package].empty()) {
            std::printf("could not fetch %s\n", package);
            return 1;
        }
    }
    const fs::path dir = fs::temp_directory_path() / ("declick-real-" + std::to_string(::getpid()));
    fs::create_directories(dir / "work");
    // The runs dump their candidates for the fates of the clicks; the folder is kept only when the
    // caller asked for the dump.
    const bool keep = std::getenv("DECLICK_DUMP") != nullptr;
    if (fates)
        setenv("DECLICK_DUMP", dir.c_str(), 1);

    const std::vector<Setting> grid = {{2, 2}, {2, 4}, {8, 2}, {8, 4}};
    std::printf("Declick on real music (%s; %s; %s), 44.1 kHz 16-bit stereo, default scan settings\n",
                kOrchestra, kDrums, kBand);

    // Clean runs: what the repair does to music without a click.
    std::printf(
        "\nClean runs (no clicks injected): corrections listed, per minute, SNR of the output against "
        "the input, largest change of a sample (LSB), speed\n");
    std::vector<std::string> labels;
    double worstPerMinute = 0, worstCleanSnr = 999;
    for (const Excerpt &e : kExcerpts) {
        if ((!side && std::string(e.label) == "side") || (!only.empty() && only != e.label))
            continue;
        labels.push_back(e.label);
        const fs::path clean = dir / (std::string(e.label) + "-clean.wav");
        if (!Decode(music[e.package], e, clean)) {
            std::printf("could not decode %s\n", e.label);
            return 1;
        }
        const fs::path out = dir / (std::string(e.label) + "-clean-ours.wav");
        const OurRun run = RunOurs(self, clean, out, dir / "work");
        if (run.seconds < 0) {
            std::printf("our repair failed\n");
            return 1;
        }
        double snr = 0;
        int largest = 0;
        Compare(clean, out, snr, largest);
        const double perMinute = run.found / (e.seconds / 60);
        worstPerMinute = std::max(worstPerMinute, perMinute);
        worstCleanSnr = std::min(worstCleanSnr, snr);
        std::printf(
            "  %-8s %5.0f s: %5d corrections, %6.2f a minute, SNR %6.2f dB, largest change %5d, %5.0fx "
            "(CPU time %4.0fx: open and scan %4.0fx, repair %4.0fx)\n",
            e.label, e.seconds, run.found, perMinute, snr, largest, e.seconds / run.seconds,
            e.seconds / run.cpu, e.seconds / run.scanCpu, e.seconds / std::max(run.cpu - run.scanCpu, 1e-6));
        fs::remove(out);
    }

    std::printf("\nWith clicks. Columns: recall %% all/impulse/medium/long/loud/mid/soft, worse %%, changed "
                "undamaged %%, "
                "SNR damaged, SNR repaired, SNR regions, SNR undamaged (collateral) (dB), speed x realtime, "
                "corrections\n");
    // Sums over every excerpt and density, per tool (ours, then each adeclick setting).
    std::map<std::string, std::map<std::string, double>> totals;
    std::map<std::string, double> audio, spent;
    int runs = 0, worseThanNothing = 0, touchedClicks = 0, edgeClicks = 0, bandRuns = 0;
    double bandRecall = 0;
    double worstCollateral = 999, gain = 0;
    long peakKb = 0;
    double sideSpeed[2] = {0, 0}, sideCpuSpeed[2] = {0, 0};
    std::string best;
    for (const std::string &label : labels) {
        const Excerpt &e = *std::find_if(kExcerpts.begin(), kExcerpts.end(),
                                         [&](const Excerpt &x) { return label == x.label; });
        const bool isSide = label == "side";
        const fs::path clean = dir / (label + "-clean.wav");
        for (const char *preset : {"light", "heavy"}) {
            const std::string name = label + "-" + preset;
            const fs::path damaged = dir / (name + "-damaged.wav"), truth = dir / (name + ".csv");
            if (!Run(Quote(tools / "inject") + " --in " + Quote(clean) + " --out " + Quote(damaged) +
                     " --truth " + Quote(truth) + " --seed 7 --preset " + preset + " >/dev/null")) {
                std::printf("injector failed\n");
                return 1;
            }
            std::printf("  %s (%g s), %s density:\n", label.c_str(), e.seconds, preset);
            const fs::path ours = dir / (name + "-ours.wav");
            const OurRun run = RunOurs(self, damaged, ours, dir / "work");
            if (run.seconds < 0) {
                std::printf("our repair failed\n");
                return 1;
            }
            const nlohmann::json m = Measure(tools, clean, damaged, ours, truth);
            PrintRow("ours", m, e.seconds / run.seconds, run.found);
            const EdgeCount edges = CountEdges(clean, damaged, ours, truth);
            touchedClicks += edges.touched;
            edgeClicks += edges.edge;
            if (label == "band") {
                bandRecall += Get(m, "recall_all");
                ++bandRuns;
            }
            if (fates)
                PrintClickFates(clean, damaged, ours, truth, dir / (name + "-ours.gaps"));
            fs::remove(ours);
            const double before = Get(m, "snr_damaged_all"), after = Get(m, "snr_repaired_all");
            std::printf(
                "    %-20s SNR %.2f -> %.2f dB (%+.2f), collateral %.2f dB (999: none changed), peak memory "
                "%.1f MB, CPU time %.0fx realtime (open and scan %.0fx, repair %.0fx); clicks touched %d, "
                "with a damaged sample left at an edge %d\n",
                "", before, after, after - before, Collateral(m), run.peakKb / 1024.0, e.seconds / run.cpu,
                e.seconds / run.scanCpu, e.seconds / std::max(run.cpu - run.scanCpu, 1e-6), edges.touched,
                edges.edge);
            ++runs;
            worseThanNothing += after < before ? 1 : 0;
            gain += after - before;
            worstCollateral = std::min(worstCollateral, Collateral(m));
            peakKb = std::max(peakKb, run.peakKb);
            for (const char *f : kFields)
                totals["ours"][f] += Field(m, f);
            audio["ours"] += e.seconds;
            spent["ours"] += run.seconds;
            if (isSide) {
                sideSpeed[std::string(preset) == "heavy"] = e.seconds / run.seconds;
                sideCpuSpeed[std::string(preset) == "heavy"] = e.seconds / run.cpu;
            }
            const fs::path spans = dir / (name + "-spans.wav");
            if (!isSide && RepairTrueSpans(damaged, truth, spans)) {
                const nlohmann::json t = Measure(tools, clean, damaged, spans, truth);
                PrintRow("true spans", t, 0);
                for (const char *f : kFields)
                    totals["spans"][f] += Field(t, f);
                fs::remove(spans);
            }
            // The whole grid on the excerpts; on the side, the setting that did best on them.
            std::vector<Setting> settings = oursOnly ? std::vector<Setting>() : grid;
            if (isSide && !best.empty())
                std::erase_if(settings, [&](const Setting &g) { return g.Name() != best; });
            for (const Setting &g : settings) {
                const fs::path out = dir / (name + "-adeclick.wav");
                const double t0 = Now();
                if (!Run("ffmpeg -v error -y -i " + Quote(damaged) + " -af " + g.Filter() +
                         " -c:a pcm_s16le " + Quote(out)))
                    continue;
                const double t = Now() - t0;
                const nlohmann::json a = Measure(tools, clean, damaged, out, truth);
                PrintRow(g.Name(), a, e.seconds / t);
                fs::remove(out);
                for (const char *f : kFields)
                    totals[g.Name()][f] += Field(a, f);
                audio[g.Name()] += e.seconds;
                spent[g.Name()] += t;
            }
            if (!isSide)
                fs::remove(damaged);
        }
        // adeclick's best setting so far: the highest mean recall.
        for (const auto &[who, t] : totals)
            if (who != "ours" && who != "spans" &&
                (best.empty() || t.at("recall_all") > totals[best].at("recall_all")))
                best = who;
    }
    const int spanRuns = runs - (side ? 2 : 0);
    std::printf("\nMeans over %d runs (%zu pieces x 2 densities), side by side with adeclick's best (%s):\n",
                runs, labels.size(), best.empty() ? "not run" : best.c_str());
    std::printf("    %-22s %-8s %-8s %-8s\n", "", "ours", "adeclick", "spans");
    for (const char *f : kFields)
        std::printf("    %-22s %8.2f %8.2f %8.2f\n", f, totals["ours"][f] / runs,
                    best.empty() ? -1.0 : totals[best][f] / runs, totals["spans"][f] / std::max(spanRuns, 1));
    std::printf(
        "    (snr_repaired_undamaged counts 999 where no undamaged sample changed; adeclick's figures over "
        "the\n"
        "     runs it ran; spans: our interpolation over each click's true span on its own channels, no\n"
        "     detector, no test of whether the repair helps, excerpts only)\n");
    const double ourSpeed = audio["ours"] / spent["ours"];
    std::printf("    %-22s %7.0fx %7.1fx\n", "speed (x realtime)", ourSpeed,
                best.empty() ? 0.0 : audio[best] / spent[best]);

    std::printf("\nTargets:\n");
    std::printf("  runs whose repaired SNR is below the damaged SNR: %d of %d (target 0)\n", worseThanNothing,
                runs);
    std::printf("  mean SNR gain damaged -> repaired %+.2f dB (target >= +3 dB)\n", gain / runs);
    std::printf(
        "  clean runs: at most %.2f corrections a minute (target <= 5), SNR against the input at least "
        "%.2f dB (target >= 50 dB)\n",
        worstPerMinute, worstCleanSnr);
    std::printf("  collateral SNR on undamaged samples at least %.2f dB (target >= 45 dB)\n",
                worstCollateral);
    std::printf("  recall over all clicks %.1f %% (target >= 50 %%), loud clicks %.1f %% (target >= 70 %%)\n",
                totals["ours"]["recall_all"] / runs, totals["ours"]["recall_loud"] / runs);
    std::printf("  clicks made worse %.2f %% (target <= 1 %%)\n", totals["ours"]["worse_pct"] / runs);
    std::printf(
        "  clicks touched with a damaged sample left at an edge of what was written: %d of %d, %.1f %% "
        "(target <= 5 %%)\n",
        edgeClicks, touchedClicks, 100.0 * edgeClicks / std::max(touchedClicks, 1));
    std::printf("  long-click recall %.1f %% (target >= 10 %%)\n", totals["ours"]["recall_long"] / runs);
    if (bandRuns > 0)
        std::printf("  recall on the band excerpt %.1f %% (target >= 35 %%)\n", bandRecall / bandRuns);
    if (side)
        std::printf(
            "  25-minute side, whole run: %.0fx realtime at 30 a minute, %.0fx at 300 (target >= 250x); "
            "by CPU time (all threads on one core) %.0fx and %.0fx\n",
            sideSpeed[0], sideSpeed[1], sideCpuSpeed[0], sideCpuSpeed[1]);
    std::printf("  peak memory of one run %.1f MB (target < 100 MB)\n", peakKb / 1024.0);

    if (curve) {
        // Recall against damage over the sensitivity settings, on the excerpts (the side is left out for
        // time).
        std::printf(
            "\nRecall against damage over the sensitivity settings (excerpts, both densities; clean runs "
            "for corrections a minute):\n");
        std::printf("    %-5s %8s %8s %8s %10s %10s %10s %10s\n", "sens", "recall", "loud", "worse%",
                    "min gain", "collateral", "clean/min", "clean SNR");
        for (int s = 1; s <= 7; ++s) {
            double recall = 0, loud = 0, worse = 0, minGain = 999, collateral = 999, perMinute = 0,
                   cleanSnr = 999;
            int n = 0;
            for (const std::string &label : labels) {
                if (label == "side")
                    continue;
                const fs::path clean = dir / (label + "-clean.wav");
                const fs::path out = dir / (label + "-curve.wav");
                const OurRun c = RunOurs(self, clean, out, dir / "work", s);
                double snr = 0;
                int largest = 0;
                Compare(clean, out, snr, largest);
                perMinute = std::max(perMinute, c.found / 1.25);
                cleanSnr = std::min(cleanSnr, snr);
                for (const char *preset : {"light", "heavy"}) {
                    const std::string name = label + "-" + preset;
                    const fs::path damaged = dir / (name + "-damaged.wav"), truth = dir / (name + ".csv");
                    Run(Quote(tools / "inject") + " --in " + Quote(clean) + " --out " + Quote(damaged) +
                        " --truth " + Quote(truth) + " --seed 7 --preset " + preset + " >/dev/null");
                    RunOurs(self, damaged, out, dir / "work", s);
                    const nlohmann::json m = Measure(tools, clean, damaged, out, truth);
                    recall += Get(m, "recall_all");
                    loud += Get(m, "recall_loud");
                    worse += Get(m, "worse_pct");
                    minGain = std::min(minGain, Get(m, "snr_repaired_all") - Get(m, "snr_damaged_all"));
                    collateral = std::min(collateral, Collateral(m));
                    ++n;
                }
            }
            std::printf("    %-5d %8.2f %8.2f %8.2f %+10.2f %10.2f %10.2f %10.2f\n", s, recall / n, loud / n,
                        worse / n, minGain, collateral, perMinute, cleanSnr);
        }
    }
    std::error_code ec;
    if (!keep)
        fs::remove_all(dir, ec);
    return 0;
}
