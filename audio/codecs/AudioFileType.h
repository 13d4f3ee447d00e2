#pragma once
// The audio file type codes the whole program shares (they are also the ids of the file-type radio
// buttons and are stored as such in the settings), and the mapping from paths and codes to names.
#include <string>
#include <string_view>

enum AudioFileType : int {
    AudioFileUnknown = 0,
    AudioFileSession = -1,
    AudioFileWave = 1239,
    AudioFileApe = 1240,
    AudioFileOgg = 1241,
    AudioFileExternal = 1242,
    AudioFileFlac = 1243,
    AudioFileMp3 = 1453,
};

// The type of the path's extension: the text from the last dot of the file name (".wav" alone counts
// as an extension), compared in lower case; 0 when there is none or it is unknown.
AudioFileType GetFileTypeFromPath(std::wstring_view path);
// True for the types a decoder exists for: WAV, APE, FLAC and MP3.
bool CanDecodeFileType(int type);
// "WAV", "APE", "OGG", "FLAC", "MP3", else "UNKNOWN".
std::wstring GetAudioFormatName(int type);
