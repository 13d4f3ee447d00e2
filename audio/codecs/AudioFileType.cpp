/*
 * Maps a path to an audio file type by its extension, and a type code to its decoder support and
 * display name. The functions keep no state and answer unknown input with a default instead of an
 * error.
 */
#include "audio/codecs/AudioFileType.h"

namespace {

// Extensions are stored in lower case with their dot, because only the path's side is lowered
// before the comparison.
struct ExtensionType {
    const wchar_t *extension;
    AudioFileType type;
};

// In the order they are tried.
constexpr ExtensionType kExtensions[] = {
    {L".flac", AudioFileFlac}, {L".fla", AudioFileFlac}, {L".ape", AudioFileApe},
    {L".mp3", AudioFileMp3},   {L".mp2", AudioFileMp3},  {L".mp1", AudioFileMp3},
    {L".wav", AudioFileWave},  {L".ogg", AudioFileOgg},  {L".ses", AudioFileSession},
};

} // namespace

AudioFileType GetFileTypeFromPath(std::wstring_view path) {
    // Cutting at the last slash keeps a dot in a folder name from counting: "/music.v2/track" has
    // no extension.
    size_t slash = path.rfind(L'/');
    std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind(L'.');
    if (dot == std::wstring_view::npos)
        return AudioFileUnknown;
    std::wstring extension(name.substr(dot));
    // Only A to Z are lowered, independent of the locale: "Song.FLAC" gives ".flac".
    for (wchar_t &c : extension)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    for (const auto &entry : kExtensions)
        if (extension == entry.extension)
            return entry.type;
    return AudioFileUnknown;
}

bool CanDecodeFileType(int type) {
    return type == AudioFileWave || type == AudioFileApe || type == AudioFileFlac || type == AudioFileMp3;
}

std::wstring GetAudioFormatName(int type) {
    switch (type) {
    case AudioFileWave:
        return L"WAV";
    case AudioFileApe:
        return L"APE";
    case AudioFileOgg:
        return L"OGG";
    case AudioFileFlac:
        return L"FLAC";
    case AudioFileMp3:
        return L"MP3";
    default:
        return L"UNKNOWN";
    }
}
