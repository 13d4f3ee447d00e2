// The writer of each output type, keyed by the type codes of the output-type table in settings: a new
// writer is one row there and one here.
#include "audio/codecs/AudioEncoderFactory.h"

#include "audio/codecs/AudioEncoderApe.h"
#include "audio/codecs/AudioEncoderExternal.h"
#include "audio/codecs/AudioEncoderFlac.h"
#include "audio/codecs/AudioEncoderMp3.h"
#include "audio/codecs/AudioEncoderOgg.h"
#include "audio/codecs/AudioEncoderWave.h"
#include "settings/OutputOptions.h"

namespace {

// Everything a maker may need in one bundle, so that all rows share one signature. It holds a
// reference and plain pointers and owns nothing: it is meant to live only as long as the
// CreateAudioEncoder call that fills it.
struct EncoderArgs {
    const OutputOptions &output;
    const Metadata *metadata;
    const Track *track;
    int number;
    // Read by the MP3 row alone.
    int setSize;
};

using MakeEncoder = std::unique_ptr<AudioEncoder> (*)(const EncoderArgs &, std::wstring &error);

// Pairs a type with the function that builds its writer. A plain function pointer is enough
// because the lambdas in the table capture nothing; a lambda with a capture would not convert to
// MakeEncoder.
struct EncoderRow {
    OutputFileType type;
    MakeEncoder make;
};

// Each row picks its own setting out of the output options, and the WAVE row needs none. The order
// of the rows does not matter as long as a type appears once, since the search stops at the first
// match.
const EncoderRow kEncoders[] = {
    {OutputFileType::Wave,
     [](const EncoderArgs &a, std::wstring &) -> std::unique_ptr<AudioEncoder> {
         return std::make_unique<AudioEncoderWave>(a.metadata, a.track, a.number);
     }},
    {OutputFileType::Ape,
     [](const EncoderArgs &a, std::wstring &) -> std::unique_ptr<AudioEncoder> {
         return std::make_unique<AudioEncoderApe>(a.metadata, a.track, a.number, a.output.ApeLevel);
     }},
    {OutputFileType::Flac,
     [](const EncoderArgs &a, std::wstring &) -> std::unique_ptr<AudioEncoder> {
         return std::make_unique<AudioEncoderFlac>(a.metadata, a.track, a.number, a.output.FlacLevel);
     }},
    {OutputFileType::Mp3,
     [](const EncoderArgs &a, std::wstring &) -> std::unique_ptr<AudioEncoder> {
         return std::make_unique<AudioEncoderMp3>(a.metadata, a.track, a.number, a.output.Mp3Settings,
                                                  a.setSize);
     }},
    {OutputFileType::Ogg,
     [](const EncoderArgs &a, std::wstring &) -> std::unique_ptr<AudioEncoder> {
         return std::make_unique<AudioEncoderOgg>(a.metadata, a.track, a.number, a.output.OggQuality);
     }},
};

} // namespace

// The external choice is tested first, so fileType has no effect when it is on. Otherwise the
// table decides.
std::unique_ptr<AudioEncoder> CreateAudioEncoder(int fileType, bool external, const OutputOptions &output,
                                                 const Metadata *metadata, const Track *track,
                                                 int trackNumber, int setSize, std::wstring &error) {
    if (external)
        return std::make_unique<AudioEncoderExternal>(metadata, track, trackNumber, output.External.Encoder);
    const EncoderArgs args{output, metadata, track, trackNumber, setSize};
    for (const EncoderRow &row : kEncoders)
        if (static_cast<int>(row.type) == fileType)
            return row.make(args, error);
    // Any other type was Ogg in older settings.
    return std::make_unique<AudioEncoderOgg>(metadata, track, trackNumber, output.OggQuality);
}
