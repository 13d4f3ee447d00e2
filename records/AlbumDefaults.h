#pragma once
// What a track takes over from the album record of its side. The album record lives in the audio
// layer above this one, so tracks see it only through this interface.
#include <string>

class AlbumDefaults {
public:
    virtual const std::wstring &GetAlbumTitle() const = 0;
    virtual const std::wstring &GetAlbumArtist() const = 0;
    virtual const std::wstring &GetAlbumGenre() const = 0;
    virtual bool GetAlbumMono() const = 0;
    virtual int GetAlbumExtraValue() const = 0;

protected:
    ~AlbumDefaults() = default;
};
